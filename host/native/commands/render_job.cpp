#include "host/native/commands/render_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/native/commands/commands.h"
#include "host/native/files/same_file.h"
#include "host/native/files/sound_output.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/intake/tune_intake.h"
#include "playback/timing/tune_timing.h"

namespace {

constexpr size_t blockFrames = 4096;

// One file of the job: where it goes, what it hears, and how far it has got.
struct Part {
    std::string path;
    RenderOptions options;
    std::unique_ptr<SoundOutput> output;
    std::atomic<double> progress{0};
    Refusal refusal;
    bool interrupted = false;  // a stop signal came before the part was done
    bool cutAtLimit = false;
};

std::unique_ptr<RenderSession> sessionFor(const TakenInput& input, const RenderOptions& options) {
    if (input.isLog()) {
        return std::make_unique<RenderSession>(input.log, options);
    }
    return std::make_unique<RenderSession>(input.image.data(), options);
}

int fail(const std::string& message) {
    sayLine("fmtune render: %s\n", message.c_str());
    return exitFailed;
}

// The mix, and a stem for each channel heard; the stems' folder is made when it is missing.
Refusal planParts(const RenderRequest& request, std::vector<std::unique_ptr<Part>>& parts,
                  bool& madeFolder) {
    auto mix = std::make_unique<Part>();
    mix->path = request.output;
    mix->options = request.options;
    parts.push_back(std::move(mix));
    if (request.stems.empty()) {
        return {};
    }
    struct stat status {};
    if (::stat(request.stems.c_str(), &status) != 0) {
        if (::mkdir(request.stems.c_str(), 0777) != 0) {
            return Refusal::because(request.stems + ": cannot create: " + std::strerror(errno));
        }
        madeFolder = true;
    } else if (!S_ISDIR(status.st_mode)) {
        return Refusal::because(request.stems + ": not a directory");
    }
    const std::string extension = request.format == SoundFileFormat::Flac ? ".flac" : ".wav";
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        if ((request.options.audible & (1u << c)) == 0) {
            continue;
        }
        auto stem = std::make_unique<Part>();
        stem->path = request.stems + "/channel-" + std::to_string(c + 1) + extension;
        stem->options = request.options;
        stem->options.audible = static_cast<uint16_t>(1u << c);
        parts.push_back(std::move(stem));
    }
    return {};
}

// Neither the tune nor the mix may be lost under a file of the job written over it, whatever
// names them (a stem that is a link to the mix, a mix named as the tune).
Refusal checkPartsApart(const RenderRequest& request,
                        const std::vector<std::unique_ptr<Part>>& parts) {
    std::vector<NamedFile> outputs{{parts.front()->path, "the mix"}};
    for (size_t i = 1; i < parts.size(); ++i) {
        unsigned channel = 1;
        while ((parts[i]->options.audible >> (channel - 1)) > 1) {
            ++channel;
        }
        outputs.push_back({parts[i]->path, "the stem of channel " + std::to_string(channel)});
    }
    return sameFileRefusal({{request.input, "the tune"}}, outputs);
}

void renderPart(Part& part, const TakenInput& input) {
    std::unique_ptr<RenderSession> session = sessionFor(input, part.options);
    std::vector<float> block(2 * blockFrames);
    while (!session->finished() && !part.refusal) {
        if (StopSignals::caught() != 0) {
            part.interrupted = true;
            return;
        }
        const size_t frames = session->render(block.data(), blockFrames);
        part.refusal = part.output->write(block.data(), frames, session->finished());
        part.progress.store(session->progress(), std::memory_order_relaxed);
    }
    part.cutAtLimit = session->cutAtLimit();
}

// Threads take the parts one after another, so the mix and the stems share the cores.
void renderParts(std::vector<std::unique_ptr<Part>>& parts, const TakenInput& input, unsigned jobs,
                 RenderProgress& progress, double before) {
    std::atomic<size_t> next{0};
    std::mutex doneLock;
    std::condition_variable partDone;
    size_t done = 0;
    const auto work = [&] {
        for (size_t i = next++; i < parts.size(); i = next++) {
            renderPart(*parts[i], input);
            const std::lock_guard<std::mutex> lock(doneLock);
            ++done;
            partDone.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::min<size_t>(jobs, parts.size()); ++t) {
        threads.emplace_back(work);
    }
    // The bar moves every 20 ms, and the wait ends as soon as the last part does: a short render
    // costs its own time, not a whole period.
    std::unique_lock<std::mutex> lock(doneLock);
    while (done < parts.size()) {
        double sum = 0;
        for (const std::unique_ptr<Part>& part : parts) {
            sum += part->progress.load(std::memory_order_relaxed);
        }
        progress.afterBlock(before + (1 - before) * sum / static_cast<double>(parts.size()));
        partDone.wait_for(lock, std::chrono::milliseconds(20),
                          [&] { return done == parts.size(); });
    }
    lock.unlock();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

unsigned threadsFor(unsigned asked) {
    if (asked != 0) {
        return asked;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

// The loudness of the mix as its file will hold it, measured on a first play of it.
Refusal normalizingGain(const TakenInput& input, const RenderRequest& request,
                        RenderProgress& progress, double& gainDb) {
    std::unique_ptr<RenderSession> mix = sessionFor(input, request.options);
    const auto render = [&mix, &progress](float* out, size_t frames) {
        progress.afterBlock(0.5 * mix->progress());
        return mix->render(out, frames);
    };
    Loudness loudness;
    if (Refusal refusal = measureLoudness(render, PlayModel::frameRate, request.rate, loudness)) {
        return refusal;
    }
    gainDb = normalizingGainDb(loudness, request.targetLufs);
    return {};
}

// What a failed or interrupted job made goes again: the files never appear (their temporary
// files go with their outputs), and a stems folder made for them is removed once it is empty.
void discard(std::vector<std::unique_ptr<Part>>& parts, const RenderRequest& request,
             bool madeFolder, RenderProgress& progress) {
    progress.clear();
    parts.clear();
    if (madeFolder) {
        ::rmdir(request.stems.c_str());
    }
}

// The refusal is taken by value: it may be a part's own, which goes with the parts.
int abandon(std::vector<std::unique_ptr<Part>>& parts, const RenderRequest& request,
            bool madeFolder, RenderProgress& progress, Refusal refusal) {
    discard(parts, request, madeFolder, progress);
    return fail(refusal.reason);
}

}  // namespace

int runRender(const TakenInput& input, const RenderRequest& request) {
    if (!input.isLog()) {
        if (const Refusal rate = tickRateRefusal(input.image.data(), input.name)) {
            return fail(rate.reason);
        }
    }
    // The session's own refusal (a start never reached) comes before any file is made.
    const std::unique_ptr<RenderSession> first = sessionFor(input, request.options);
    if (first->refusal()) {
        return fail(input.name + ": " + first->refusal().reason);
    }
    std::vector<std::unique_ptr<Part>> parts;
    bool madeFolder = false;
    RenderProgress progress;
    if (Refusal refusal = planParts(request, parts, madeFolder)) {
        return abandon(parts, request, madeFolder, progress, refusal);
    }
    if (Refusal refusal = checkPartsApart(request, parts)) {
        return abandon(parts, request, madeFolder, progress, refusal);
    }
    double gainDb = request.gainDb;
    if (request.normalize) {
        if (Refusal refusal = normalizingGain(input, request, progress, gainDb)) {
            return abandon(parts, request, madeFolder, progress, refusal);
        }
    }
    // Every target is made ready before any is written, so that one that cannot be written
    // stops the job before it has done anything.
    for (const std::unique_ptr<Part>& part : parts) {
        part->output = std::make_unique<SoundOutput>(part->path);
        if (Refusal refusal = part->output->open(request.format, PlayModel::frameRate, request.rate,
                                                 gainDb, first->mostFrames())) {
            return abandon(parts, request, madeFolder, progress, refusal);
        }
    }
    renderParts(parts, input, threadsFor(request.jobs), progress, request.normalize ? 0.5 : 0.0);
    for (const std::unique_ptr<Part>& part : parts) {
        // Said nothing of: the signal that stopped the job ends fmtune by that signal.
        if (part->interrupted) {
            discard(parts, request, madeFolder, progress);
            return exitFailed;
        }
        if (part->refusal) {
            return abandon(parts, request, madeFolder, progress, part->refusal);
        }
    }
    // Files appear only once every one of them is complete.
    for (const std::unique_ptr<Part>& part : parts) {
        if (Refusal refusal = part->output->finish()) {
            return abandon(parts, request, madeFolder, progress, refusal);
        }
    }
    progress.complete();
    if (parts.front()->cutAtLimit) {
        const std::string limit = formatDuration(defaultRenderSeconds, false);
        sayLine("fmtune render: %s %s within %s; %s holds its first %s\n", input.name.c_str(),
                input.isLog() ? "does not end" : "did not repeat", limit.c_str(),
                request.output.c_str(), limit.c_str());
    }
    return exitOk;
}
