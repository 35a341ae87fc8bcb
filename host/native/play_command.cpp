// fmtune play: the DOS program's run on a modern machine. The audio device's callback is the
// tick source: it renders the play model, whose ticks fall at their exact frames, so playback
// follows the audio clock and neither drifts nor stutters. The main thread is the DOS program's
// main loop: it watches for the end of the play, a key or an interrupt, and shows the status.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "host/native/audio_output.h"
#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "host/native/key_input.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "host/native/tune_source.h"
#include "playback/play_model.h"
#include "playback/tune_timing.h"

namespace {

const char playUsage[] =
    "usage: fmtune play [IMAGE|LOG] [--quiet]\n"
    "\n"
    "Plays the tune image IMAGE, or the built-in tune, through the software OPL3 on the default\n"
    "audio device until a key is pressed or the tune comes back to an order position it has\n"
    "already played; then silences the chip, lets the release finish and exits with status 0.\n"
    "\n"
    "On a terminal, a status line on stderr shows elapsed and total time, order position and\n"
    "count, pattern and line; --quiet shows nothing. When standard input is not a terminal,\n"
    "any byte on it counts as a key, and its end does not. Ctrl-C, SIGTERM and SIGHUP stop\n"
    "playback the same way and then end fmtune by that signal.\n"
    "\n"
    "SDL chooses the audio device; SDL_AUDIODRIVER picks its driver (for example disk).\n"
    "\n"
    "LOG, a register log (VGM, gzip'd VGM or DOSBox raw OPL capture), plays from the chip's\n"
    "power-on to its end, or round its loop until a key when it has one; its GD3 title, game\n"
    "and author are shown first.\n";

// The device may still hold this many callbacks' worth of audio once the tail is rendered.
constexpr int drainCallbacks = 3;
// A stop that the device does not carry out by then (a stalled device) closes it anyway.
constexpr std::chrono::seconds stopTimeout{5};
constexpr int pollMilliseconds = 20;
constexpr std::chrono::milliseconds statusInterval{250};

// Shared between the audio callback, which owns the model once the device runs, and the main
// thread, which only reads the published snapshot.
struct Playback {
    std::unique_ptr<PlayModel> model;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};  // the play is over: repeat, stop, or nothing to play
    std::atomic<bool> drained{false};
    std::atomic<uint64_t> frame{0};
    std::atomic<uint32_t> position{0};  // order << 16 | (pattern + 1) << 8 | line
    int silentCallbacks = 0;            // callback thread only
};

void fillAudio(void* context, float* interleavedStereo, size_t frames) {
    Playback& playback = *static_cast<Playback*>(context);
    PlayModel& model = *playback.model;
    if (playback.stopRequested.load(std::memory_order_acquire)) {
        model.stop();
    }
    model.render(interleavedStereo, frames);
    if (model.phase() != PlayModel::Phase::Playing) {
        playback.ended.store(true, std::memory_order_release);
    }
    const PlayModel::Position position = model.position();
    playback.frame.store(model.frame(), std::memory_order_relaxed);
    playback.position.store(static_cast<uint32_t>(position.order) << 16 |
                                static_cast<uint32_t>(position.pattern + 1) << 8 | position.line,
                            std::memory_order_relaxed);
    if (model.phase() == PlayModel::Phase::Finished &&
        ++playback.silentCallbacks > drainCallbacks) {
        playback.drained.store(true, std::memory_order_release);
    }
}

std::string statusText(const Playback& playback, const std::string& total, unsigned orderCount) {
    const double elapsed =
        static_cast<double>(playback.frame.load(std::memory_order_relaxed)) / PlayModel::frameRate;
    const uint32_t position = playback.position.load(std::memory_order_relaxed);
    const int pattern = static_cast<int>((position >> 8) & 0xFF) - 1;
    char text[160];
    std::snprintf(text, sizeof text, "%s / %s  order %u/%u  pattern %s  line %u",
                  formatDuration(elapsed, false).c_str(), total.c_str(), position >> 16, orderCount,
                  pattern < 0 ? "-" : std::to_string(pattern).c_str(), position & 0xFF);
    return text;
}

// Everything with a clean-up lives in here, so that it has all run before the process is ended
// by a caught signal.
int playTune(const TuneSource& tune, bool quiet) {
    auto playback = std::make_unique<Playback>();
    playback->model = std::make_unique<PlayModel>(tune.image.data());
    const TunePlayer& player = playback->model->player();
    const std::string refusal = unplayableTickRate(player.tickRate);
    if (!refusal.empty()) {
        std::fprintf(stderr, "fmtune play: %s: %s\n", tune.name.c_str(), refusal.c_str());
        return exitFailed;
    }
    const TuneLength length = measureTuneLength(tune.image.data());
    const double totalSeconds = static_cast<double>(length.ticks) / player.tickRate;
    const std::string total = length.repeated ? formatDuration(totalSeconds, false)
                                              : ">" + formatDuration(totalSeconds, false);
    const unsigned orderCount = player.orderCount;

    AudioOutput output;
    std::string problem;
    if (!output.open(PlayModel::frameRate, fillAudio, playback.get(), problem)) {
        std::fprintf(stderr, "fmtune play: %s\n", problem.c_str());
        return exitFailed;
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
        // As in the DOS program, the end of the play is looked at before the keyboard: once the
        // tune has repeated, a waiting key is left for whoever reads next. Only one key is taken.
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
            status.show(statusText(*playback, total, orderCount));
            nextStatus += statusInterval;
        }
    }
    output.close();
    status.show(statusText(*playback, total, orderCount));
    status.finish();
    if (deviceLost) {
        std::fprintf(stderr, "fmtune play: the audio device went away\n");
        return exitFailed;
    }
    return exitOk;
}

}  // namespace

int playCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--quiet", "-q", false}});
    if (options.help) {
        std::fputs(playUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("play", options.error, playUsage);
    }
    if (isRegisterLogFile(options.file)) {
        return playLog(options.file, options.has("--quiet"));
    }
    const TuneSource tune = loadTuneSource(options.file);
    if (!tune.error.empty()) {
        std::fprintf(stderr, "fmtune play: %s\n", tune.error.c_str());
        return exitFailed;
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = playTune(tune, options.has("--quiet"));
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
