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

#include <unistd.h>

#include "host/native/audio_output.h"
#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/play_loop.h"
#include "host/native/source_watcher.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "host/native/tune_file.h"
#include "host/native/tune_source.h"
#include "host/native/view_controls.h"
#include "playback/play_model.h"
#include "playback/play_view.h"
#include "playback/tune_intake.h"
#include "playback/tune_summary.h"
#include "playback/tune_timing.h"
#include "player/player_view.h"

namespace {

const char playUsage[] =
    "usage: fmtune play [TUNE|LOG] [--quiet] [--no-ui] [--watch]\n"
    "\n"
    "Plays TUNE (a tune image, or tune source, which is built first), or the built-in tune, "
    "through the software OPL3 on the default\n"
    "audio device until a key is pressed or the tune comes back to an order position it has\n"
    "already played; then silences the chip, lets the release finish and exits with status 0.\n"
    "\n"
    "When standard input and output are terminals, a full-screen view shows the pattern as it\n"
    "plays, the order list and per-channel meters; its keys pause, seek, mute and solo ('?'\n"
    "lists them, q ends). With --no-ui, or when either is not a terminal, a status line on\n"
    "stderr shows elapsed and total time, order position and count, pattern and line instead;\n"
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
    "pause, mute, solo and volume; the status line has its GD3 title, game and author first.\n";

// Shared between the audio callback, which owns the model once the device runs, and the main
// thread, which only reads the published snapshot.
struct Playback : PlayFlags {
    std::unique_ptr<PlayModel> model;
    std::atomic<uint32_t> position{0};     // order << 16 | (pattern + 1) << 8 | line
    int silentCallbacks = 0;               // callback thread only
    std::atomic<bool> keepLooping{false};  // a view control, as the flags' own
    // A model made by a seek, taken over by the callback; the one it replaces goes back to the
    // main thread to be freed there, never in the callback.
    std::atomic<PlayModel*> pending{nullptr};
    std::atomic<PlayModel*> retired{nullptr};
    // What the view shows: the callback publishes, the main thread copies and clears the peaks.
    std::mutex viewMutex;
    PlaySnapshot snapshot;
};

void applyControls(Playback& playback, PlayModel& model) {
    const uint16_t audible = playback.audible.load(std::memory_order_relaxed);
    if (model.audibleChannels() != audible) {
        model.setAudibleChannels(audible);
    }
    // Turning looping off again ends the play at the next repeat.
    const uint32_t repeats =
        playback.keepLooping.load(std::memory_order_relaxed) ? 0 : model.repeatsHeard() + 1;
    if (model.repeatsToEnd() != repeats) {
        model.setRepeatsToEnd(repeats);
    }
}

void takePendingModel(Playback& playback) {
    if (playback.retired.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    PlayModel* next = playback.pending.exchange(nullptr, std::memory_order_acq_rel);
    if (next != nullptr) {
        playback.retired.store(playback.model.release(), std::memory_order_release);
        playback.model.reset(next);
        playback.silentCallbacks = 0;
        playback.ended.store(false, std::memory_order_release);
    }
}

void publishView(Playback& playback, PlayModel& model) {
    uint16_t peaks[playerChannelCount];
    const bool measured = model.takeChannelPeaks(peaks);
    std::unique_lock<std::mutex> lock(playback.viewMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;  // the main thread is reading; these peaks go into the next buffer's
    }
    std::array<uint16_t, playerChannelCount> held = playback.snapshot.peaks;
    playback.snapshot = snapshotOf(model);
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        playback.snapshot.peaks[c] = std::max(held[c], peaks[c]);
    }
    playback.snapshot.peaksMeasured = measured;
}

void fillAudio(void* context, float* interleavedStereo, size_t frames) {
    Playback& playback = *static_cast<Playback*>(context);
    takePendingModel(playback);
    PlayModel& model = *playback.model;
    applyControls(playback, model);
    const bool stopping = playback.stopRequested.load(std::memory_order_acquire);
    if (stopping) {
        model.stop();
    }
    fillBuffer(playback, stopping, interleavedStereo, frames,
               [&model](float* out, size_t count) { model.render(out, count); });
    publishView(playback, model);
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

using Image = std::shared_ptr<const std::vector<uint8_t>>;

// The image each model plays must outlive it; models are freed in the main thread, and their
// images with them.
class Builds {
  public:
    explicit Builds(Image first) : current_(std::move(first)) {}
    const Image& current() const { return current_; }
    void setCurrent(Image image) { current_ = std::move(image); }
    PlayModel* adopt(std::unique_ptr<PlayModel> model, const Image& image) {
        images_[model.get()] = image;
        return model.release();
    }
    void free(PlayModel* model) {
        if (model != nullptr) {
            delete model;
            images_.erase(model);
        }
    }

  private:
    Image current_;
    std::map<const PlayModel*, Image> images_;
};

// A fresh play of `image` brought silently to the first line step at or after `order`, with the
// controls as they stand; nullptr when the play ends before it gets there.
std::unique_ptr<PlayModel> seekModel(const uint8_t* image, uint8_t order, uint8_t line,
                                     const Playback& playback) {
    auto model = std::make_unique<PlayModel>(image);
    model->setTickLimit(tickLimit(model->player()));
    model->setAudibleChannels(playback.audible.load(std::memory_order_relaxed));
    if (playback.keepLooping.load(std::memory_order_relaxed)) {
        model->setRepeatsToEnd(0);
    }
    if ((order != 0 || line != 0) && !model->skipTo(order, line)) {
        return nullptr;
    }
    return model;
}

std::string totalText(const uint8_t* image) {
    const TuneLength length = measureTuneLength(image);
    const double seconds = static_cast<double>(length.ticks) / PlayModel(image).player().tickRate();
    return length.repeated ? formatDuration(seconds, false) : ">" + formatDuration(seconds, false);
}

// The watched file and what became of its latest save.
struct LiveSource {
    std::string path;
    std::unique_ptr<SourceWatcher> watcher;  // null without --watch
    bool saved = false;                      // a save waits for the callback to take a seek
};

struct Rebuild {
    bool happened = false;
    std::string error;   // the build's one line when it failed
    std::string report;  // what the swap did, when it worked
};

// On a save: builds the file again and hands the build to the callback at the order position and
// line playing now, the way a seek is handed over. A failed build changes nothing that plays.
Rebuild rebuildOnSave(LiveSource& live, Playback& playback, Builds& builds) {
    Rebuild rebuild;
    if (live.watcher == nullptr) {
        return rebuild;
    }
    live.saved = live.watcher->saved() || live.saved;
    if (!live.saved || playback.pending.load(std::memory_order_acquire) != nullptr) {
        return rebuild;
    }
    live.saved = false;
    rebuild.happened = true;
    std::vector<uint8_t> bytes;
    TuneSource built;
    if (!readWholeFile(live.path, bytes, built.error)) {
        rebuild.error = built.error;
        return rebuild;
    }
    built = tuneFromBytes(bytes, live.path);
    if (built.error.empty()) {
        const TickRateVerdict rate = checkTickRate(summarizeTune(built.image.data()).tickRate);
        if (!rate.playable) {
            built.error = live.path + ": " + rate.reason;
        }
    }
    if (!built.error.empty()) {
        rebuild.error = built.error;
        return rebuild;
    }
    const Image image = std::make_shared<const std::vector<uint8_t>>(std::move(built.image));
    const uint32_t position = playback.position.load(std::memory_order_relaxed);
    const auto order = static_cast<uint8_t>(position >> 16);
    const auto line = static_cast<uint8_t>(position & 0xFF);
    // The line playing now plays again in its new form, so an edit to it is heard at once.
    std::unique_ptr<PlayModel> model = seekModel(image->data(), order, line, playback);
    char where[64];
    std::snprintf(where, sizeof where, "order %u line %02X", order, line);
    if (model != nullptr) {
        rebuild.report = live.path + " rebuilt, playing on from " + where;
    } else {
        // The new build no longer gets there (a shorter order list, say).
        model = seekModel(image->data(), 0, 0, playback);
        rebuild.report = live.path + " rebuilt; it does not reach " + where + ", so from the start";
    }
    playback.pending.store(builds.adopt(std::move(model), image), std::memory_order_release);
    builds.setCurrent(image);
    return rebuild;
}

// The full-screen view of a tune: the shared loop, with the order keys seeking and a saved file
// rebuilt on top. Returns false when the device went away.
bool runView(Playback& playback, Builds& builds, LiveSource& live, const std::string& name,
             AudioOutput& output) {
    TuneDisplay display =
        describeTune(builds.current()->data(), name, totalText(builds.current()->data()));
    ViewControls controls([] { return std::chrono::steady_clock::now(); });
    if (live.watcher != nullptr) {
        controls.setKeepLooping(true);
    }
    PlaySnapshot shown;
    std::string buildError;  // stands until a build works
    ViewHooks hooks;
    hooks.afterKey = [&](ViewAction action, bool stopping) {
        if (!stopping && (action == ViewAction::PreviousOrder || action == ViewAction::NextOrder)) {
            const int step = action == ViewAction::NextOrder ? 1 : -1;
            const int target = std::max(0, static_cast<int>(shown.order) + step);
            if (target < static_cast<int>(display.orders.size()) &&
                playback.pending.load(std::memory_order_acquire) == nullptr) {
                const Image image = builds.current();
                auto model = seekModel(image->data(), static_cast<uint8_t>(target), 0, playback);
                if (model != nullptr) {
                    playback.pending.store(builds.adopt(std::move(model), image),
                                           std::memory_order_release);
                } else {
                    controls.setNotice("order position " + std::to_string(target) +
                                       " is not reached before the tune ends");
                }
            }
        }
        if (!stopping) {
            const Rebuild rebuild = rebuildOnSave(live, playback, builds);
            if (rebuild.happened) {
                buildError = rebuild.error;
                controls.setNotice(buildError);
                if (buildError.empty()) {
                    display = describeTune(builds.current()->data(), name,
                                           totalText(builds.current()->data()));
                }
            }
        }
        if (!buildError.empty() && controls.settings().notice.empty()) {
            controls.setNotice(buildError);
        }
        playback.keepLooping.store(controls.settings().keepLooping, std::memory_order_relaxed);
        builds.free(playback.retired.exchange(nullptr, std::memory_order_acq_rel));
    };
    hooks.layout = [&](const ViewSettings& settings, int width, int height) {
        {
            std::lock_guard<std::mutex> lock(playback.viewMutex);
            shown = playback.snapshot;
            playback.snapshot.peaks.fill(0);
        }
        return layoutView(display, shown, settings, width, height);
    };
    return runViewLoop(playback, output, controls, hooks);
}

// Everything with a clean-up lives in here, so that it has all run before the process is ended
// by a caught signal.
int playTune(const TuneSource& tune, bool quiet, bool view, LiveSource& live) {
    // Declared before the playback, so that every model is gone before the images it plays.
    Builds builds(std::make_shared<const std::vector<uint8_t>>(tune.image));
    auto playback = std::make_unique<Playback>();
    playback->model.reset(
        builds.adopt(std::make_unique<PlayModel>(builds.current()->data()), builds.current()));
    const PlayerView player = playback->model->player();
    const std::string rateProblem = tickRateProblem(tune.image.data(), tune.name);
    if (!rateProblem.empty()) {
        std::fprintf(stderr, "fmtune play: %s\n", rateProblem.c_str());
        return exitFailed;
    }
    if (live.watcher != nullptr) {
        // Editing while it plays: the end of the tune is no reason to stop.
        playback->keepLooping.store(true);
        playback->model->setRepeatsToEnd(0);
    }
    std::string total = totalText(builds.current()->data());
    unsigned orderCount = player.orderCount();

    AudioOutput output;
    std::string problem;
    if (!output.open(PlayModel::frameRate, fillAudio, playback.get(), problem)) {
        std::fprintf(stderr, "fmtune play: %s\n", problem.c_str());
        return exitFailed;
    }
    if (view) {
        const bool deviceKept = runView(*playback, builds, live, tune.name, output);
        builds.free(playback->retired.exchange(nullptr));
        builds.free(playback->pending.exchange(nullptr));
        return deviceKept ? exitOk : deviceLostExit();
    }
    StatusLine status(stderr, !quiet);

    const auto rebuildStep = [&](bool stopping) {
        if (!stopping) {
            const Rebuild rebuild = rebuildOnSave(live, *playback, builds);
            if (rebuild.happened) {
                status.clear();
                if (!rebuild.error.empty()) {
                    std::fprintf(stderr, "%s\n", rebuild.error.c_str());
                } else {
                    total = totalText(builds.current()->data());
                    orderCount = static_cast<unsigned>(
                        summarizeTune(builds.current()->data()).orders.size());
                    if (!quiet) {
                        std::fprintf(stderr, "fmtune play: %s\n", rebuild.report.c_str());
                    }
                }
            }
        }
        builds.free(playback->retired.exchange(nullptr, std::memory_order_acq_rel));
    };
    const bool deviceKept = runStatusLoop(
        *playback, output, status, [&] { return statusText(*playback, total, orderCount); },
        rebuildStep);
    builds.free(playback->retired.exchange(nullptr));
    builds.free(playback->pending.exchange(nullptr));
    return deviceKept ? exitOk : deviceLostExit();
}

}  // namespace

int playCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(
        args, {{"--quiet", "-q", false}, {"--no-ui", nullptr, false}, {"--watch", nullptr, false}});
    if (options.help) {
        std::fputs(playUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("play", options.error, playUsage);
    }
    // The view needs the keyboard and the screen; anything else keeps the status line.
    const bool view = !options.has("--no-ui") && !options.has("--quiet") &&
                      isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (isRegisterLogFile(options.file)) {
        return playLog(options.file, options.has("--quiet"), view);
    }
    LiveSource live;
    if (options.has("--watch")) {
        if (options.file.empty()) {
            return usageError("play", "--watch needs a tune file", playUsage);
        }
        // Watching starts before the first build, so that a save during it is not missed.
        live.path = options.file;
        live.watcher = std::make_unique<SourceWatcher>(options.file);
        if (!live.watcher->error().empty()) {
            std::fprintf(stderr, "fmtune play: %s\n", live.watcher->error().c_str());
            return exitFailed;
        }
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
        status = playTune(tune, options.has("--quiet"), view, live);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
