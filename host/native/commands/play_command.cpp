// fmtune play: the DOS program's run on a modern machine. The audio device's callback is the
// tick source: it renders the play model, whose ticks fall at their exact frames, so playback
// follows the audio clock and neither drifts nor stutters. The main thread is the DOS program's
// main loop: it watches for the end of the play, a key or an interrupt, and shows the status.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "host/common/key_map.h"
#include "host/common/play_session.h"
#include "host/common/playlist.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/commands/play_loop.h"
#include "host/native/commands/play_tracks.h"
#include "host/native/commands/watched_source.h"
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
    "usage: fmtune play [TUNE|LOG...] [--quiet] [--no-ui] [--watch] [--opl serial:DEVICE[,...]]\n"
    "                   [--midi PORT [--midi-channel C] [--midi-instrument N] [--velocity]]\n"
    "\n"
    "Plays TUNE (a tune image, or tune source, which is built first), or the built-in tune,\n"
    "through the software OPL3 on the default audio device until a key is pressed or the tune\n"
    "comes back to an order position it has already played; then silences the chip, lets the\n"
    "release finish and exits with status 0.\n"
    "\n"
    "When standard input and output are terminals, a full-screen view shows the tune's title,\n"
    "the pattern as it plays (beat rows marked, the next pattern's first rows after its last),\n"
    "the order list, each channel's instrument and meter; its keys pause, seek, mute, solo and\n"
    "set the beat ('?' lists them, e shows the effect reference, q ends); colours unless\n"
    "NO_COLOR is set. With --no-ui, or when either is not a terminal, a status line on stderr\n"
    "shows the time (within the loop once the tune has come round), order position and count,\n"
    "pattern and line instead: rewritten in place when stderr is a terminal, else a line of\n"
    "its own for each order position as the play comes to it (a log's every ten seconds).\n"
    "--quiet shows nothing. When standard input is not a terminal, any byte on it counts as a\n"
    "key, and its end does not. Ctrl-C, SIGTERM and SIGHUP stop playback the same way and then\n"
    "end fmtune by that signal.\n"
    "\n"
    "Several files play one after another, as a playlist: each from its start to its end (or\n"
    "round its loop until a key, for a log that has one); n and p in the view go on to the\n"
    "next file or back to the one before, q ends them all. The view's title and the status\n"
    "line say which of how many plays (2/5). A file that cannot be played is said and passed\n"
    "over, and the exit status is then 1. A board (--opl) and a keyboard (--midi) are opened\n"
    "once for the whole list; the board is silenced before and after each file.\n"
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

TuneDisplay displayOf(const TuneBuild& build, const std::string& name) {
    TuneDisplay display = describeTune(build.image->data(), name);
    display.beatRows = build.beatRows;
    return display;
}

// The full-screen view of a tune: the shared loop, with the order keys seeking and a saved file
// rebuilt on top. Returns false when the device went away.
bool runView(LiveDevice& play, LiveSource& live, const TuneBuild& first, const std::string& name,
             AudioOutput& output, const TrackWay& way, TrackRun& run) {
    TuneDisplay display = displayOf(first, name);
    KeyMap& controls = *way.controls;
    controls.setBeatRows(display.beatRows);
    if (live.watcher != nullptr) {
        controls.setKeepLooping(true);
    }
    // What the build says stands on the footer until a build says otherwise; its messages are
    // behind w.
    const auto takeBuildWords = [&] {
        controls.setMessages(live.messages());
        if (!live.standing().empty()) {
            controls.setNotice(live.standing());
        }
    };
    takeBuildWords();
    ViewHooks hooks;
    hooks.afterKey = [&](ViewAction action, bool stopping) {
        takeTrackKeys(way, action, stopping, play, run);
        if (!stopping && (action == ViewAction::PreviousOrder || action == ViewAction::NextOrder)) {
            play.step(action == ViewAction::NextOrder ? 1 : -1);
        }
        const int seconds = controls.takeSeekSeconds();
        if (!stopping && seconds != 0) {
            play.seekBy(seconds);
        }
        if (!stopping) {
            TuneBuild rebuilt;
            const bool saved = rebuildOnSave(live, play, rebuilt);
            if (rebuilt.image != nullptr) {
                if (rebuilt.beatRows != display.beatRows) {
                    controls.setBeatRows(rebuilt.beatRows);
                }
                display = displayOf(rebuilt, name);
                controls.setMark(rebuiltMark(live.builds));
            }
            if (saved) {
                controls.setNotice("");
                takeBuildWords();
            }
        }
        // Where a rebuild took up the play is worth less than what the build warns of: the
        // title line's mark says it was rebuilt.
        const std::string notice = play.takeNotice();
        if (!notice.empty() && live.standing().empty()) {
            controls.setNotice(live.watcher != nullptr ? live.path + " " + notice : notice,
                               NoticeKind::Info);
        }
        const std::string peerNotice = way.peers->poll(play);
        if (!peerNotice.empty()) {
            controls.setNotice(peerNotice);
        }
        if (controls.settings().notice.empty() && !live.standing().empty()) {
            controls.setNotice(live.standing());
        }
        play.freeRetired();
    };
    hooks.layout = [&](const ViewSettings& settings, int width, int height, PageFit* fit) {
        return layoutView(display, play.tuneSnapshot(), settings, width, height, fit);
    };
    return runViewLoop(play, output, controls, hooks);
}

// The status line's loop, with a saved file rebuilt and reported on stderr. Returns false when
// the device went away.
bool runStatus(LiveDevice& play, LiveSource& live, const TuneBuild& first, const std::string& name,
               AudioOutput& output, const TrackWay& way) {
    const bool quiet = way.quiet;
    TuneDisplay display = displayOf(first, name);
    StatusLine status(stderr, !quiet, StatusLine::OffTerminal::LineEachStage);
    for (const std::string& line : live.messages()) {
        sayLine("%s\n", line.c_str());
    }
    const auto rebuildStep = [&](bool stopping) {
        if (!stopping) {
            TuneBuild rebuilt;
            const bool saved = rebuildOnSave(live, play, rebuilt);
            if (rebuilt.image != nullptr) {
                display = displayOf(rebuilt, name);
            }
            if (saved) {
                status.clear();
                for (const std::string& line : live.messages()) {
                    sayLine("%s\n", line.c_str());
                }
            }
            const std::string notice = play.takeNotice();
            if (!notice.empty() && !quiet) {
                status.clear();
                sayLine("fmtune play: %s %s\n", live.path.c_str(), notice.c_str());
            }
        }
        const std::string peerNotice = way.peers->poll(play);
        if (!peerNotice.empty()) {
            status.clear();
            sayLine("fmtune play: %s\n", peerNotice.c_str());
        }
        play.freeRetired();
    };
    // Off a terminal, a line for each order position the play comes to, and each time round.
    const auto report = [&] {
        PlaySnapshot now = play.tuneSnapshot();
        if (now.frame == 0) {  // nothing played yet: where it starts
            now = snapshotBeforePlay(play.image()->data());
        }
        return StatusReport{withPlace(way, playStatusText(display, now)),
                            uint64_t{now.repeats} << 8 | now.order};
    };
    return runStatusLoop(play, output, status, report, rebuildStep);
}

// One tune of the list, with everything that has a clean-up in here, so that it has all run
// before the process is ended by a caught signal.
TrackRun playTune(const TakenInput& tune, const TrackWay& way, LiveSource& live) {
    if (const Refusal rate = tickRateRefusal(tune.image.data(), tune.name)) {
        sayLine("fmtune play: %s\n", rate.reason.c_str());
        return trackRun(TrackEnd::Over, exitFailed);
    }
    LivePeers& peers = *way.peers;
    if (const Refusal refusal = peers.checkTune(tune.image.data(), tune.name)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Over, exitFailed);
    }
    const TuneBuild first{std::make_shared<const std::vector<uint8_t>>(tune.image), tune.beatRows,
                          tune.warnings};
    // With a keyboard, an audition chip with the tune's instruments for its notes.
    LiveDevice play(peers.hasMidi() ? first.image : nullptr);
    // Editing while it plays: the end of the tune is no reason to stop. In the view the keys'
    // settings (looping, volume, the channels heard) carry over from the track before.
    LiveControls controls = way.view ? LiveControls::of(way.controls->settings()) : LiveControls();
    controls.keepLooping = controls.keepLooping || live.watcher != nullptr;
    play.setControls(controls);
    AudioOutput output;
    // The board is silenced and on the tap before the play is asked for, so that it hears the
    // play from its first write; the play is there before the sound starts, so that the first
    // callback already plays it.
    if (const Refusal refusal = peers.openPeers(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Quit, exitFailed);
    }
    play.startPlay(std::make_unique<PlaySession>(first.image));
    if (const Refusal refusal = peers.openSound(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Quit, exitFailed);
    }
    TrackRun run;
    const bool deviceKept = way.view ? runView(play, live, first, tune.name, output, way, run)
                                     : runStatus(play, live, first, tune.name, output, way);
    output.close();
    // The board silenced after this track, as after a play of one file; it stays open for the
    // next.
    peers.endPlay();
    if (!deviceKept) {
        return trackRun(TrackEnd::Quit, deviceLostExit(output));
    }
    // Off the view a key ends the whole list, as it ends a play of one file.
    if (!way.view && play.stopAsked()) {
        run.end = TrackEnd::Quit;
    }
    return run;
}

// A file of the list, read when its turn comes: one that cannot be played is said and passed.
TrackRun playTrack(const std::string& name, const TrackWay& way, LiveSource& live) {
    TakenInput tune = readInput(name);
    if (tune.refusal) {
        sayLine("fmtune play: %s\n", tune.refusal.reason.c_str());
        return trackRun(TrackEnd::Over, exitFailed);
    }
    // A new file starts unpaused, with no word of the last one's.
    way.controls->setPaused(false);
    way.controls->setNotice("");
    way.controls->setMark("");
    way.controls->setMessages({});
    way.controls->setPlace(way.place);
    if (tune.isLog()) {
        return playLog(std::move(tune), way);
    }
    // A watched tune is being written: what its first build warns of is said as a rebuild's is.
    if (live.watcher != nullptr) {
        live.warnings = tune.warnings;
    }
    return playTune(tune, way, live);
}

// After a track: on to the next, or through the steps asked for one by one (back from the first
// is the first again); false once past the last.
bool stepThrough(Playlist& list, const TrackRun& run) {
    if (run.end != TrackEnd::Stepped) {
        return list.step(1);
    }
    for (const int step : run.steps) {
        if (!list.step(step)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int playCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args,
                                                       {{"--quiet", "-q", false},
                                                        {"--no-ui", nullptr, false},
                                                        {"--watch", nullptr, false},
                                                        boardOption,
                                                        forceOption,
                                                        midiOption,
                                                        velocityOption,
                                                        channelOption,
                                                        instrumentOption},
                                                       Positionals::Several);
    if (options.help) {
        std::fputs(playUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("play", options.refusal.reason);
    }
    // The view needs the keyboard and the screen; anything else keeps the status line.
    const bool view = !options.has("--no-ui") && !options.has("--quiet") &&
                      isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (options.has("--watch") && options.files.size() != 1) {
        return usageError("play", options.files.empty() ? "--watch needs a tune file"
                                                        : "--watch takes one tune file");
    }
    LivePeers peers;
    if (const Refusal refusal = peers.take(options.values)) {
        return usageError("play", refusal.reason);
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
    Playlist list(options.files);
    KeyMap controls([] { return std::chrono::steady_clock::now(); });
    TrackWay way{options.has("--quiet"), view, &controls, "", &peers};
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        for (;;) {
            way.place = list.place();
            const TrackRun run = playTrack(list.current(), way, live);
            if (run.status != exitOk) {
                status = run.status;
            }
            if (StopSignals::caught() != 0 || run.end == TrackEnd::Quit ||
                !stepThrough(list, run)) {
                break;
            }
        }
        // The board and the keyboard were the whole list's.
        const std::string last = peers.finish();
        if (!last.empty() && !way.quiet) {
            sayLine("fmtune play: %s\n", last.c_str());
        }
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
