// fmtune play of a register log on the default audio device. As for tunes, the device's callback
// renders the model and the main thread watches for the end, a key or an interrupt. A log with a
// loop point plays on round its loop until a key; one without ends at its end.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "host/native/audio_output.h"
#include "host/native/commands.h"
#include "host/native/key_input.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "playback/log_play_model.h"
#include "playback/tune_timing.h"

namespace {

constexpr int drainCallbacks = 3;
constexpr std::chrono::seconds stopTimeout{5};
constexpr int pollMilliseconds = 20;
constexpr std::chrono::milliseconds statusInterval{250};

struct LogPlayback {
    std::unique_ptr<LogPlayModel> model;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> drained{false};
    std::atomic<uint64_t> frame{0};
    std::atomic<uint32_t> pass{0};
    int silentCallbacks = 0;  // callback thread only
};

void fillAudio(void* context, float* interleavedStereo, size_t frames) {
    LogPlayback& playback = *static_cast<LogPlayback*>(context);
    LogPlayModel& model = *playback.model;
    if (playback.stopRequested.load(std::memory_order_acquire)) {
        model.stop();
    }
    model.render(interleavedStereo, frames);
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

int playFile(const LogFile& file, bool quiet) {
    auto playback = std::make_unique<LogPlayback>();
    playback->model = std::make_unique<LogPlayModel>(file.log, LogPlayModel::forever);
    AudioOutput output;
    std::string problem;
    if (!output.open(LogPlayModel::frameRate, fillAudio, playback.get(), problem)) {
        std::fprintf(stderr, "fmtune play: %s\n", problem.c_str());
        return exitFailed;
    }
    const std::string tags = tagLine(file.log);
    if (!quiet && !tags.empty()) {
        std::fprintf(stderr, "%s\n", tags.c_str());
    }
    KeyInput keys;
    StatusLine status(stderr, !quiet);
    output.start();

    using Clock = std::chrono::steady_clock;
    Clock::time_point stopTime;
    Clock::time_point nextStatus = Clock::now();
    bool deviceLost = false;
    bool stopping = false;
    while (!playback->drained.load(std::memory_order_acquire)) {
        const bool ended = playback->ended.load(std::memory_order_acquire);
        if (!stopping && (ended || StopSignals::caught() != 0 || keys.takeKey(pollMilliseconds))) {
            if (!ended) {
                playback->stopRequested.store(true, std::memory_order_release);
            }
            stopping = true;
            stopTime = Clock::now();
        } else if (stopping) {
            if (Clock::now() - stopTime > stopTimeout) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        }
        if (!output.running()) {
            deviceLost = true;
            break;
        }
        if (Clock::now() >= nextStatus) {
            status.show(statusText(*playback, file.log));
            nextStatus += statusInterval;
        }
    }
    output.close();
    status.show(statusText(*playback, file.log));
    status.finish();
    if (deviceLost) {
        std::fprintf(stderr, "fmtune play: the audio device went away\n");
        return exitFailed;
    }
    return exitOk;
}

}  // namespace

int playLog(const std::string& path, bool quiet) {
    const LogFile file = readLogFile(path);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune play: %s\n", file.error.c_str());
        return exitFailed;
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = playFile(file, quiet);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
