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
#include <thread>

#include "host/native/audio_output.h"
#include "host/native/commands.h"
#include "host/native/key_input.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/log_view.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "host/native/terminal_screen.h"
#include "host/native/view_controls.h"
#include "playback/log_play_model.h"
#include "playback/tune_timing.h"

namespace {

constexpr int drainCallbacks = 3;
constexpr std::chrono::seconds stopTimeout{5};
constexpr int pollMilliseconds = 20;
constexpr std::chrono::milliseconds statusInterval{250};
constexpr std::chrono::milliseconds viewInterval{50};

struct LogPlayback {
    std::unique_ptr<LogPlayModel> model;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> drained{false};
    std::atomic<uint64_t> frame{0};
    std::atomic<uint32_t> pass{0};
    int silentCallbacks = 0;  // callback thread only

    // The view's controls, read by the callback at each buffer.
    std::atomic<bool> paused{false};
    std::atomic<uint16_t> audible{allPlayerChannels};
    std::atomic<int> volumePercent{100};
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
    if (playback.paused.load(std::memory_order_relaxed) && !stopping) {
        std::fill(interleavedStereo, interleavedStereo + 2 * frames, 0.0f);
    } else {
        model.render(interleavedStereo, frames);
        const int volume = playback.volumePercent.load(std::memory_order_relaxed);
        if (volume != 100) {
            const float gain = static_cast<float>(volume) / 100.0f;
            for (size_t i = 0; i < 2 * frames; ++i) {
                interleavedStereo[i] = std::clamp(interleavedStereo[i] * gain, -1.0f, 1.0f);
            }
        }
    }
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

// The full-screen view's loop, ending as the status line's does: at the end of the log, at q or
// Esc, or at a caught signal, then once the device has drained. Returns false when the device
// went away.
bool runView(LogPlayback& playback, const LogFile& file, AudioOutput& output) {
    using Clock = std::chrono::steady_clock;
    const LogDisplay display = describeLog(file);
    ViewControls controls([] { return Clock::now(); });
    TerminalScreen screen;
    Clock::time_point stopTime;
    Clock::time_point nextDraw = Clock::now();
    bool stopping = false;
    LogSnapshot shown;
    while (!playback.drained.load(std::memory_order_acquire)) {
        const bool ended = playback.ended.load(std::memory_order_acquire);
        const int key = screen.readKey(stopping ? pollMilliseconds : 10);
        // A log has no order positions to step through: the arrows do nothing here.
        const ViewAction action = key >= 0 ? controls.press(key) : ViewAction::None;
        if (!stopping && (ended || StopSignals::caught() != 0 || action == ViewAction::Quit)) {
            if (!ended) {
                playback.stopRequested.store(true, std::memory_order_release);
            }
            stopping = true;
            stopTime = Clock::now();
        } else if (stopping && Clock::now() - stopTime > stopTimeout) {
            break;
        }
        const ViewSettings& settings = controls.settings();
        playback.paused.store(settings.paused, std::memory_order_relaxed);
        playback.audible.store(settings.audible, std::memory_order_relaxed);
        playback.volumePercent.store(settings.volumePercent, std::memory_order_relaxed);
        if (!output.running()) {
            return false;
        }
        if (Clock::now() >= nextDraw || key >= 0) {
            {
                std::lock_guard<std::mutex> lock(playback.peaksMutex);
                shown.peaks = playback.peaks;
                playback.peaks.fill(0);
            }
            shown.peaksMeasured = true;
            shown.frame = playback.frame.load(std::memory_order_relaxed);
            shown.pass = playback.pass.load(std::memory_order_relaxed);
            shown.ended = playback.ended.load(std::memory_order_acquire);
            controls.setVisibleChannels(channelsThatFit(screen.width()));
            screen.draw(layoutLogView(display, shown, controls.settings(), screen.width(),
                                      screen.height()));
            nextDraw = Clock::now() + viewInterval;
        }
    }
    return true;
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
        output.start();
        const bool deviceKept = runView(*playback, file, output);
        output.close();
        if (!deviceKept) {
            std::fprintf(stderr, "fmtune play: the audio device went away\n");
            return exitFailed;
        }
        return exitOk;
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
