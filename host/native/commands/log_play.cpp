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

#include "host/common/key_map.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/commands/play_loop.h"
#include "host/native/devices/audio_output.h"
#include "host/native/files/log_file.h"
#include "host/native/terminal/status_line.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/intake/tune_timing.h"
#include "playback/model/log_play_model.h"
#include "playback/view/log_view.h"

namespace {

struct LogPlayback : PlayFlags {
    std::unique_ptr<LogPlayModel> model;
    std::atomic<uint32_t> pass{0};
    int silentCallbacks = 0;                      // callback thread only
    uint16_t appliedAudible = allPlayerChannels;  // callback thread only
    // The meters: the callback adds its peaks, the main thread takes them.
    std::mutex peaksMutex;
    std::array<uint16_t, playerChannelCount> peaks{};
};

// The peaks go in only when the main thread is not reading, as for tunes: a missed buffer's
// peaks are held by the synth until the next.
void publishPeaks(LogPlayback& playback, LogPlayModel& model) {
    std::unique_lock<std::mutex> lock(playback.peaksMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    uint16_t peaks[playerChannelCount];
    model.takeChannelPeaks(peaks);
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        playback.peaks[c] = std::max(playback.peaks[c], peaks[c]);
    }
}

void fillAudio(void* context, float* interleavedStereo, size_t frames) {
    LogPlayback& playback = *static_cast<LogPlayback*>(context);
    LogPlayModel& model = *playback.model;
    const uint16_t audible = playback.audible.load(std::memory_order_relaxed);
    if (audible != playback.appliedAudible) {
        model.setAudibleChannels(audible);
        playback.appliedAudible = audible;
    }
    const bool stopping = playback.stopRequested.load(std::memory_order_acquire);
    if (stopping) {
        model.stop();
    }
    fillBuffer(playback, stopping, interleavedStereo, frames,
               [&model](float* out, size_t count) { model.render(out, count); });
    publishPeaks(playback, model);
    playback.frame.store(model.frame(), std::memory_order_relaxed);
    playback.pass.store(model.pass(), std::memory_order_relaxed);
    if (model.finished()) {
        playback.ended.store(true, std::memory_order_release);
        if (++playback.silentCallbacks > drainCallbacks) {
            playback.drained.store(true, std::memory_order_release);
        }
    }
}

// Where in the log the play stands, and which time round its loop.
std::string statusText(const LogPlayback& playback, const RegisterLog& log) {
    const double rate = LogPlayModel::frameRate;
    const double total = static_cast<double>(logFrame(log.length, log.timeRate)) / rate;
    double at = static_cast<double>(playback.frame.load(std::memory_order_relaxed)) / rate;
    const uint32_t pass = playback.pass.load(std::memory_order_relaxed);
    if (log.looped && at > total) {
        const double from = static_cast<double>(logFrame(log.loopTime, log.timeRate)) / rate;
        at = from + std::fmod(at - total, total - from);
    }
    std::string text = formatDuration(at, false) + " / " + formatDuration(total, false);
    if (log.looped) {
        text += "  loop " + std::to_string(pass);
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
// positions to step through, so the arrows do nothing here. Returns false when the device went
// away.
bool runView(LogPlayback& playback, const LogFile& file, AudioOutput& output) {
    const LogDisplay display = describeLog(file.log, file.name, file.compressed);
    ViewControls controls([] { return std::chrono::steady_clock::now(); });
    LogSnapshot shown;
    ViewHooks hooks;
    hooks.layout = [&](const ViewSettings& settings, int width, int height) {
        {
            std::lock_guard<std::mutex> lock(playback.peaksMutex);
            shown.peaks = playback.peaks;
            playback.peaks.fill(0);
        }
        shown.peaksMeasured = true;
        shown.frame = playback.frame.load(std::memory_order_relaxed);
        shown.pass = playback.pass.load(std::memory_order_relaxed);
        shown.ended = playback.ended.load(std::memory_order_acquire);
        return layoutLogView(display, shown, settings, width, height);
    };
    return runViewLoop(playback, output, controls, hooks);
}

int playFile(const LogFile& file, bool quiet, bool view) {
    auto playback = std::make_unique<LogPlayback>();
    playback->model = std::make_unique<LogPlayModel>(file.log, LogPlayModel::forever);
    AudioOutput output;
    std::string problem;
    if (!output.open(LogPlayModel::frameRate, fillAudio, playback.get(), problem)) {
        std::fprintf(stderr, "fmtune play: %s\n", problem.c_str());
        return exitFailed;
    }
    if (view) {
        return runView(*playback, file, output) ? exitOk : deviceLostExit();
    }
    const std::string tags = tagLine(file.log);
    if (!quiet && !tags.empty()) {
        std::fprintf(stderr, "%s\n", tags.c_str());
    }
    StatusLine status(stderr, !quiet);
    const bool deviceKept =
        runStatusLoop(*playback, output, status, [&] { return statusText(*playback, file.log); });
    return deviceKept ? exitOk : deviceLostExit();
}

}  // namespace

int playLog(const std::string& path, bool quiet, bool view) {
    const LogFile file = readLogFile(path);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune play: %s\n", file.error.c_str());
        return exitFailed;
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = playFile(file, quiet, view);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
