#include "host/native/commands/render_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/native/commands/commands.h"
#include "host/native/commands/render_pipeline.h"
#include "host/native/files/same_file.h"
#include "host/native/files/sound_output.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/intake/tune_intake.h"
#include "playback/timing/tune_timing.h"

namespace {

// One file of the job: where it goes and the player channels it hears.
struct Part {
    std::string path;
    uint16_t audible = allPlayerChannels;
    std::unique_ptr<SoundOutput> output;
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
    mix->audible = request.options.audible;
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
        stem->audible = static_cast<uint16_t>(1u << c);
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
        while ((parts[i]->audible >> (channel - 1)) > 1) {
            ++channel;
        }
        outputs.push_back({parts[i]->path, "the stem of channel " + std::to_string(channel)});
    }
    return sameFileRefusal({{request.input, "the tune"}}, outputs);
}

// One thread plays while the others write: more than one for each file would only wait.
unsigned threadsFor(unsigned asked, size_t parts) {
    if (asked == 0) {
        asked = std::max(std::thread::hardware_concurrency(), 1u);
    }
    return static_cast<unsigned>(std::min<size_t>(asked, parts + 1));
}

// The loudness of the mix as its file will hold it, measured on a first play of it.
Refusal normalizingGain(const TakenInput& input, const RenderRequest& request,
                        RenderProgress& progress, double& gainDb) {
    std::unique_ptr<RenderSession> mix = sessionFor(input, request.options);
    const auto render = [&mix, &progress](float* out, size_t frames) {
        if (progress.shown()) {
            progress.afterBlock(0.5 * mix->progress());
        }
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
    const std::unique_ptr<RenderSession> play = sessionFor(input, request.options);
    if (play->refusal()) {
        return fail(input.name + ": " + play->refusal().reason);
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
    std::vector<SoundOutput*> outputs;
    std::vector<uint16_t> stems;
    for (const std::unique_ptr<Part>& part : parts) {
        part->output = std::make_unique<SoundOutput>(part->path);
        if (Refusal refusal = part->output->open(request.format, PlayModel::frameRate, request.rate,
                                                 gainDb, play->mostFrames())) {
            return abandon(parts, request, madeFolder, progress, refusal);
        }
        outputs.push_back(part->output.get());
        if (part != parts.front()) {
            stems.push_back(part->audible);
        }
    }
    // The stems come from the mix's own play, each its channel's sum alone.
    play->splitStems(stems);
    const double before = request.normalize ? 0.5 : 0.0;
    const unsigned threads = threadsFor(request.jobs, parts.size());
    std::function<void(double)> showProgress;
    if (progress.shown()) {
        showProgress = [&](double done) { progress.afterBlock(before + (1 - before) * done); };
    }
    const PipelineResult result = renderThroughOutputs(*play, outputs, threads, showProgress);
    // Said nothing of: the signal that stopped the job ends fmtune by that signal.
    if (result.interrupted) {
        discard(parts, request, madeFolder, progress);
        return exitFailed;
    }
    if (result.refusal) {
        return abandon(parts, request, madeFolder, progress, result.refusal);
    }
    // Files appear only once every one of them is complete.
    if (Refusal refusal = finishOutputs(outputs, threads)) {
        return abandon(parts, request, madeFolder, progress, refusal);
    }
    progress.complete();
    if (play->cutAtLimit()) {
        const std::string limit = formatDuration(defaultRenderSeconds, false);
        sayLine("fmtune render: %s %s within %s; %s holds its first %s\n", input.name.c_str(),
                input.isLog() ? "does not end" : "did not repeat", limit.c_str(),
                request.output.c_str(), limit.c_str());
    }
    return exitOk;
}
