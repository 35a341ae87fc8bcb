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
#include "host/native/commands/play_tracks.h"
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
        text += "  loop " + std::to_string(now.pass + 1);  // counted from 1, as in the view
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
             const TrackWay& way, TrackRun& run) {
    const LogDisplay display = describeLog(log, file.name, file.compressed);
    KeyMap& controls = *way.controls;
    ViewHooks hooks;
    hooks.afterKey = [&](ViewAction action, bool stopping) {
        takeTrackKeys(way, action, stopping, play, run);
        const std::string notice = way.peers->poll(play);
        if (!notice.empty()) {
            controls.setNotice(notice);
        }
        play.freeRetired();
    };
    hooks.layout = [&](const ViewSettings& settings, int width, int height, PageFit* fit) {
        return layoutLogView(display, play.logSnapshot(), settings, width, height, fit);
    };
    return runViewLoop(play, output, controls, hooks);
}

}  // namespace

// The log's bytes move into the play, which holds them once (up to the log limit) while it plays.
TrackRun playLog(TakenInput file, const TrackWay& way) {
    LivePeers& peers = *way.peers;
    const auto log = std::make_shared<const RegisterLog>(std::move(file.log));
    if (const Refusal refusal = peers.checkLog(*log, file.name)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Over, exitFailed);
    }
    LiveDevice play;
    // In the view the keys' settings carry over from the track before.
    if (way.view) {
        play.setControls(LiveControls::of(way.controls->settings()));
    }
    AudioOutput output;
    // The board on the tap first, then the play, then the sound, as for a tune.
    if (const Refusal refusal = peers.openPeers(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Quit, exitFailed);
    }
    play.startPlay(std::make_unique<PlaySession>(log));
    if (const Refusal refusal = peers.openSound(play, output, AudioOutput::defaultBufferFrames)) {
        sayLine("fmtune play: %s\n", refusal.reason.c_str());
        return trackRun(TrackEnd::Quit, exitFailed);
    }
    // The board silenced after this track, as after a play of one file.
    const auto finished = [&](bool deviceKept, TrackRun run) {
        output.close();
        peers.endPlay();
        return deviceKept ? run : trackRun(TrackEnd::Quit, deviceLostExit(output));
    };
    if (way.view) {
        TrackRun run;
        const bool deviceKept = runView(play, *log, file, output, way, run);
        return finished(deviceKept, run);
    }
    const std::string tags = tagLine(*log);
    if (!way.quiet && !tags.empty()) {
        sayLine("%s\n", withPlace(way, tags).c_str());
    }
    StatusLine status(stderr, !way.quiet, StatusLine::OffTerminal::LineEachStage);
    // A log has no order positions: off a terminal, a line every ten seconds of play.
    const auto report = [&] {
        const uint64_t frame = play.logSnapshot().frame;
        return StatusReport{withPlace(way, statusText(play, *log)),
                            frame / (10 * PlaySession::frameRate)};
    };
    const bool deviceKept = runStatusLoop(play, output, status, report, [&](bool) {
        const std::string notice = peers.poll(play);
        if (!notice.empty()) {
            status.clear();
            sayLine("fmtune play: %s\n", notice.c_str());
        }
    });
    // Off the view a key ends the whole list, as it ends a play of one file.
    return finished(deviceKept,
                    trackRun(play.stopAsked() ? TrackEnd::Quit : TrackEnd::Over, exitOk));
}
