/*
 * Polls a watched tune source and, once it was saved, builds it and passes the image to the
 * running play. Each attempt overwrites the stored refusal, so messages() and standing() speak for
 * the latest build, while the warnings are replaced only by a good one. The return value tells the
 * caller that a save was taken, the image whether it built.
 */
#include "host/native/commands/watched_source.h"

#include <ctime>
#include <utility>

#include "host/native/devices/live_device.h"
#include "host/native/files/input_file.h"
#include "playback/intake/tune_intake.h"

std::vector<std::string> LiveSource::messages() const {
    return error ? std::vector<std::string>{error.reason} : warnings;
}

std::string LiveSource::standing() const {
    if (error) {
        return error.reason;
    }
    if (warnings.empty()) {
        return "";
    }
    return warnings.front() + (warnings.size() == 1 ? "  (w shows it)"
                                                    : "  (1 of " + std::to_string(warnings.size()) +
                                                          " warnings, w lists them)");
}

bool rebuildOnSave(LiveSource& live, LiveDevice& play, TuneBuild& build) {
    build = TuneBuild();
    if (live.watcher == nullptr || !live.watcher->saved()) {
        return false;
    }
    TakenInput built = readInput(live.path);
    if (!built.refusal && built.isLog()) {
        built.refusal = Refusal::because(live.path + ": a register log, not a tune");
    }
    if (!built.refusal) {
        built.refusal = tickRateRefusal(built.image.data(), live.path);
    }
    // Stored on success too, where the empty refusal clears the error of an earlier failed build.
    live.error = built.refusal;
    if (built.refusal) {
        return true;
    }
    // Copied here because the same warnings are moved into `build` just below.
    live.warnings = built.warnings;
    build = TuneBuild{std::make_shared<const std::vector<uint8_t>>(std::move(built.image)),
                      built.beatRows, std::move(built.warnings)};
    play.rebuild(build.image);
    ++live.builds;
    return true;
}

std::string rebuiltMark(unsigned builds) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return "rebuilt " + std::to_string(builds) + " at " + clock;
}
