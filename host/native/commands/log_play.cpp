// fmtune play of a register log on the default audio device. As for tunes, the device's callback
// renders the model and the main thread watches for the end, a key or an interrupt. A log with a
// loop point plays on round its loop until a key; one without ends at its end. On a terminal the
// view shows the log's header and the meters, and its keys pause, mute, solo and set the volume.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "host/common/key_map.h"
#include "host/common/play_session.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/commands/play_loop.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/devices/live_peers.h"
#include "host/native/terminal/status_line.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/model/log_play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/log_view.h"

namespace {

// Where in the log the play stands, and which time round its loop.
std::string statusText(LiveDevice& play, const RegisterLog& log) {
    const double rate = PlaySession::frameRate;
    const double total = static_cast<double>(logFrame(log.length, log.timeRate)) / rate;
    const LogSnapshot now = play.logSnapshot();
    double at = static_cast<double>(now.frame) / rate;
    if (log.looped && at > total) {
        const double from = static_cast<double>(logFrame(log.loopTime, log.timeRate)) / rate;
        at = from + std::fmod(at - total, total - from);
    }
    std::string text = formatDuration(at, false) + " / " + formatDuration(total, false);
    if (log.looped) {
        text += "  loop " + std::to_string(now.pass);
    }
    return text;
}

std::string tagLine(const RegisterLog& log) {
    std::string line;
    for (const std::string* text : {&log.title, &log.game, &log.author}) {
        if (!text->empty()) {
            line += (line.empty() ? "" : " - ") + *text;
        }
    }
    return line;
}

// The full-screen view of a log: the shared loop with the log's own layout; a log has no order
// positions to step through, so the arrows do nothing here. What the board has to say (a link
// too slow for the ticks) is the view's notice, as a tune's view has it. Returns false when the
// device went away.
bool runView(LiveDevice& play, const RegisterLog& log, const TakenInput& file, AudioOutput& output,
             LivePeers& peers) {
    const LogDisplay display = describeLog(log, file.name, file.compressed);
    KeyMap controls([] { return std::chrono::steady_clock::now(); });
    ViewHooks hooks;
    hooks.afterKey = [&](ViewAction, bool) {
        const std::string notice = peers.poll(play);
        if (!notice.empty()) {
            controls.setNotice(notice);
        }
        play.freeRetired();
    };
    hooks.layout = [&](const ViewSettings& settings, int width, int height) {
        return layoutLogView(display, play.logSnapshot(), settings, width, height);
    };
    return runViewLoop(play, output, controls, hooks);
}

// The log's bytes move into the play, which holds them once (up to the log limit) while it plays.
int playFile(TakenInput file, bool quiet, bool view, LivePeers& peers) {
    const auto log = std::make_shared<const RegisterLog>(std::move(file.log));
    if (const Refusal refusal = peers.checkLog(*log, file.name)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    LiveDevice play;
    AudioOutput output;
    // The board on the tap first, then the play, then the sound, as for a tune.
    if (const Refusal refusal = peers.openPeers(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    play.startPlay(std::make_unique<PlaySession>(log));
    if (const Refusal refusal = peers.openSound(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    const auto finished = [&](bool deviceKept) {
        output.close();
        const std::string last = peers.finish();
        if (!last.empty() && !quiet) {
            sayLine("fmtune play: %s\n", last.c_str());
        }
        return deviceKept ? exitOk : deviceLostExit(output);
    };
    if (view) {
        return finished(runView(play, *log, file, output, peers));
    }
    const std::string tags = tagLine(*log);
    if (!quiet && !tags.empty()) {
        sayLine("%s\n", tags.c_str());
    }
    StatusLine status(stderr, !quiet);
    const bool deviceKept = runStatusLoop(
        play, output, status, [&] { return statusText(play, *log); },
        [&](bool) {
            const std::string notice = peers.poll(play);
            if (!notice.empty()) {
                status.clear();
                sayLine("fmtune play: %s\n", notice.c_str());
            }
        });
    return finished(deviceKept);
}

}  // namespace

int playLog(TakenInput file, bool quiet, bool view, LivePeers& peers) {
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = playFile(std::move(file), quiet, view, peers);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
