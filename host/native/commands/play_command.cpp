// fmtune play: the DOS program's run on a modern machine. The audio device's callback is the
// tick source: it renders the play model, whose ticks fall at their exact frames, so playback
// follows the audio clock and neither drifts nor stutters. The main thread is the DOS program's
// main loop: it watches for the end of the play, a key or an interrupt, and shows the status.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "host/common/key_map.h"
#include "host/common/play_session.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/commands/play_loop.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/devices/live_peers.h"
#include "host/native/files/input_file.h"
#include "host/native/files/source_watcher.h"
#include "host/native/terminal/status_line.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/intake/tune_intake.h"
#include "playback/intake/tune_summary.h"
#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/play_status.h"
#include "playback/view/play_view.h"
#include "player/player_view.h"

namespace {

const char playUsage[] =
    "usage: fmtune play [TUNE|LOG] [--quiet] [--no-ui] [--watch] [--opl serial:DEVICE[,...]]\n"
    "                   [--midi PORT [--midi-channel C] [--midi-instrument N] [--velocity]]\n"
    "\n"
    "Plays TUNE (a tune image, or tune source, which is built first), or the built-in tune, "
    "through the software OPL3 on the default\n"
    "audio device until a key is pressed or the tune comes back to an order position it has\n"
    "already played; then silences the chip, lets the release finish and exits with status 0.\n"
    "\n"
    "When standard input and output are terminals, a full-screen view shows the tune's title,\n"
    "the pattern as it plays (beat rows marked, the next pattern's first rows after its last),\n"
    "the order list, each channel's instrument and meter; its keys pause, seek, mute, solo and\n"
    "set the beat ('?' lists them, q ends); colours unless NO_COLOR is set. With --no-ui, or\n"
    "when either is not a terminal, a status line on stderr shows the time (within the loop\n"
    "once the tune has come round), order position and count, pattern and line instead;\n"
    "--quiet shows nothing. When standard input is not a terminal,\n"
    "any byte on it counts as a key, and its end does not. Ctrl-C, SIGTERM and SIGHUP stop\n"
    "playback the same way and then end fmtune by that signal.\n"
    "\n"
    "With --watch, TUNE is built again each time it is saved and the new build takes over at\n"
    "the order position and line that play then; a build that fails is reported (in the view,\n"
    "or on stderr) while the last good build plays on. A watched tune plays on past its repeat.\n"
    "\n"
    "The audio device's callback is the clock: tick k's register writes are due at 44100 Hz\n"
    "sample round(k x 44100 / tick rate), one write a sample, each heard from synth frame\n"
    "ceil(sample x 49716 / 44100), so that every note struck again on a sounding channel attacks\n"
    "as it does on a PC's chip.\n"
    "SDL chooses the audio device; SDL_AUDIODRIVER picks its driver (for example disk).\n"
    "\n"
    "LOG, a register log (VGM, gzip'd VGM or DOSBox raw OPL capture), plays from the chip's\n"
    "power-on to its end, or round its loop until a key when it has one. The view shows its\n"
    "format, tag, time and loop count over the nine channels' meters, with the same keys for\n"
    "pause, mute, solo and volume; the status line has its GD3 title, game and author first.\n"
    "\n"
    "--opl serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset] plays on a real OPL chip on a serial\n"
    "port instead of the software chip (both: as well as it): the same register writes, a tick's\n"
    "together at its time (on the audio clock with both, else on the monotonic clock). opl3 (the\n"
    "default) sends three bytes a write, 0x80 | bank << 2 | reg >> 6, (reg & 0x3F) << 1 | value\n"
    ">> 7, value & 0x7F; opl2 sends the register and the value, for OPL2 boards, and refuses a\n"
    "tune or log that needs an OPL3 unless --force, which leaves those writes out. BAUD is\n"
    "115200 when left out; reset sends register 0xFF = 165 first, as some OPL2 boards ask. The\n"
    "board is silenced before and after; if it goes away, play ends with status 1.\n"
    "\n"
    "--midi PORT plays notes from a MIDI keyboard over the tune: PORT is a raw MIDI device or a\n"
    "named pipe by its path, or an ALSA sequencer port (client:port or a part of its name, see\n"
    "fmtune midi list). Notes sound on the first channel the tune leaves free (or\n"
    "--midi-channel 1..9) with instrument 1 (or --midi-instrument N), the key struck last\n"
    "sounding; MIDI note 60 is C-4. --velocity lets a note's velocity set the channel volume.\n";

// A build of the tune: its image and the beat its source gives.
struct TuneBuild {
    TuneImage image;
    uint8_t beatRows = 0;
};

// The watched file and what became of its latest save.
struct LiveSource {
    std::string path;
    std::unique_ptr<SourceWatcher> watcher;  // null without --watch
    unsigned builds = 0;                     // good builds since the play began
};

// On a save: builds the file again and hands the build to the play, which brings it to the order
// position and line playing then, as a seek does. A failed build changes nothing that plays; its
// refusal comes back. The new build, when there is one.
TuneBuild rebuildOnSave(LiveSource& live, LiveDevice& play, Refusal& refusal) {
    if (live.watcher == nullptr || !live.watcher->saved()) {
        return {};
    }
    refusal = Refusal();
    TakenInput built = readInput(live.path);
    if (!built.refusal && built.isLog()) {
        built.refusal = Refusal::because(live.path + ": a register log, not a tune");
    }
    if (!built.refusal) {
        built.refusal = tickRateRefusal(built.image.data(), live.path);
    }
    if (built.refusal) {
        refusal = built.refusal;
        return {};
    }
    TuneBuild build{std::make_shared<const std::vector<uint8_t>>(std::move(built.image)),
                    built.beatRows};
    play.rebuild(build.image);
    ++live.builds;
    return build;
}

TuneDisplay displayOf(const TuneBuild& build, const std::string& name) {
    TuneDisplay display = describeTune(build.image->data(), name);
    display.beatRows = build.beatRows;
    return display;
}

// "rebuilt 2 at 14:03:27": the mark that a save was taken, with the time it was.
std::string rebuiltMark(unsigned builds) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return "rebuilt " + std::to_string(builds) + " at " + clock;
}

// The full-screen view of a tune: the shared loop, with the order keys seeking and a saved file
// rebuilt on top. Returns false when the device went away.
bool runView(LiveDevice& play, LiveSource& live, const TuneBuild& first, const std::string& name,
             AudioOutput& output, LivePeers& peers) {
    TuneDisplay display = displayOf(first, name);
    KeyMap controls([] { return std::chrono::steady_clock::now(); });
    controls.setBeatRows(display.beatRows);
    if (live.watcher != nullptr) {
        controls.setKeepLooping(true);
    }
    std::string buildError;  // stands until a build works
    ViewHooks hooks;
    hooks.afterKey = [&](ViewAction action, bool stopping) {
        if (!stopping && (action == ViewAction::PreviousOrder || action == ViewAction::NextOrder)) {
            play.step(action == ViewAction::NextOrder ? 1 : -1);
        }
        if (!stopping) {
            Refusal refusal;
            const TuneBuild rebuilt = rebuildOnSave(live, play, refusal);
            if (rebuilt.image != nullptr) {
                buildError.clear();
                if (rebuilt.beatRows != display.beatRows) {
                    controls.setBeatRows(rebuilt.beatRows);
                }
                display = displayOf(rebuilt, name);
                controls.setMark(rebuiltMark(live.builds));
            } else if (refusal) {
                buildError = refusal.reason;
                controls.setNotice(buildError);
            }
        }
        const std::string notice = play.takeNotice();
        if (!notice.empty()) {
            controls.setNotice(live.watcher != nullptr ? live.path + " " + notice : notice,
                               NoticeKind::Info);
        }
        const std::string peerNotice = peers.poll(play);
        if (!peerNotice.empty()) {
            controls.setNotice(peerNotice);
        }
        if (!buildError.empty() && controls.settings().notice.empty()) {
            controls.setNotice(buildError);
        }
        play.freeRetired();
    };
    hooks.layout = [&](const ViewSettings& settings, int width, int height) {
        return layoutView(display, play.tuneSnapshot(), settings, width, height);
    };
    return runViewLoop(play, output, controls, hooks);
}

// The status line's loop, with a saved file rebuilt and reported on stderr. Returns false when
// the device went away.
bool runStatus(LiveDevice& play, LiveSource& live, const TuneBuild& first, const std::string& name,
               AudioOutput& output, bool quiet, LivePeers& peers) {
    TuneDisplay display = displayOf(first, name);
    StatusLine status(stderr, !quiet);
    const auto rebuildStep = [&](bool stopping) {
        if (!stopping) {
            Refusal refusal;
            const TuneBuild rebuilt = rebuildOnSave(live, play, refusal);
            if (rebuilt.image != nullptr) {
                display = displayOf(rebuilt, name);
            } else if (refusal) {
                status.clear();
                sayLine("%s\n", refusal.reason.c_str());
            }
            const std::string notice = play.takeNotice();
            if (!notice.empty() && !quiet) {
                status.clear();
                sayLine("fmtune play: %s %s\n", live.path.c_str(), notice.c_str());
            }
        }
        const std::string peerNotice = peers.poll(play);
        if (!peerNotice.empty()) {
            status.clear();
            sayLine("fmtune play: %s\n", peerNotice.c_str());
        }
        play.freeRetired();
    };
    return runStatusLoop(
        play, output, status, [&] { return playStatusText(display, play.tuneSnapshot()); },
        rebuildStep);
}

// Everything with a clean-up lives in here, so that it has all run before the process is ended
// by a caught signal.
int playTune(const TakenInput& tune, bool quiet, bool view, LiveSource& live, LivePeers& peers) {
    if (const Refusal rate = tickRateRefusal(tune.image.data(), tune.name)) {
        sayLine("fmtune play: %s\n", rate.reason.c_str());
        return exitFailed;
    }
    if (const Refusal refusal = peers.checkTune(tune.image.data(), tune.name)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    const TuneBuild first{std::make_shared<const std::vector<uint8_t>>(tune.image), tune.beatRows};
    // With a keyboard, an audition chip with the tune's instruments for its notes.
    LiveDevice play(peers.hasMidi() ? first.image : nullptr);
    // Editing while it plays: the end of the tune is no reason to stop.
    LiveControls controls;
    controls.keepLooping = live.watcher != nullptr;
    play.setControls(controls);
    AudioOutput output;
    // The board is silenced and on the tap before the play is asked for, so that it hears the
    // play from its first write; the play is there before the sound starts, so that the first
    // callback already plays it.
    if (const Refusal refusal = peers.openPeers(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    play.startPlay(std::make_unique<PlaySession>(first.image));
    if (const Refusal refusal = peers.openSound(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    const bool deviceKept = view ? runView(play, live, first, tune.name, output, peers)
                                 : runStatus(play, live, first, tune.name, output, quiet, peers);
    output.close();
    const std::string last = peers.finish();
    if (!last.empty() && !quiet) {
        sayLine("fmtune play: %s\n", last.c_str());
    }
    return deviceKept ? exitOk : deviceLostExit(output);
}

}  // namespace

int playCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--quiet", "-q", false},
                                                              {"--no-ui", nullptr, false},
                                                              {"--watch", nullptr, false},
                                                              boardOption,
                                                              forceOption,
                                                              midiOption,
                                                              velocityOption,
                                                              channelOption,
                                                              instrumentOption});
    if (options.help) {
        std::fputs(playUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("play", options.refusal.reason, playUsage);
    }
    // The view needs the keyboard and the screen; anything else keeps the status line.
    const bool view = !options.has("--no-ui") && !options.has("--quiet") &&
                      isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (options.has("--watch") && options.file.empty()) {
        return usageError("play", "--watch needs a tune file", playUsage);
    }
    LivePeers peers;
    if (const Refusal refusal = peers.take(options.values)) {
        return usageError("play", refusal.reason, playUsage);
    }
    LiveSource live;
    if (options.has("--watch")) {
        // Watching starts before the first build, so that a save during it is not missed.
        live.path = options.file;
        live.watcher = std::make_unique<SourceWatcher>(options.file);
        if (const Refusal& refusal = live.watcher->refusal()) {
            sayLine("fmtune play: %s\n", refusal.reason.c_str());
            return exitFailed;
        }
    }
    TakenInput tune = readInput(options.file);
    if (tune.refusal) {
        sayLine("fmtune play: %s\n", tune.refusal.reason.c_str());
        return exitFailed;
    }
    if (tune.isLog()) {
        return playLog(std::move(tune), options.has("--quiet"), view, peers);
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = playTune(tune, options.has("--quiet"), view, live, peers);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
