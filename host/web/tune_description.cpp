#include "host/web/tune_description.h"

#include "authoring/tune_authoring.h"
#include "host/web/play_engine.h"
#include "tune/builtin_tune.h"

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

TuneDescription describeTune(const uint8_t* image, size_t size) {
    TuneDescription description;
    description.source = authoring::dumpTune(image, size).source;
    const TuneSummary summary = summarizeTune(image);
    description.tickRate = summary.tickRate;
    description.speed = summary.speed;
    description.orderCount = static_cast<int32_t>(summary.orders.size());
    if (summary.tickRate > 0) {
        const TuneLength length = measureTuneLength(image);
        description.lengthTicks = length.ticks;
        description.repeated = length.repeated;
    }
    return description;
}

// Tagged as fmtune export tags it, so that the page's file and the command line's are the same.
std::vector<uint8_t> vgmOf(const uint8_t* image, size_t, const std::string& name) {
    const TuneSummary summary = summarizeTune(image);
    vgm::Tags tags;
    tags.title = summary.description;
    if (tags.title.empty()) {
        tags.title = name;
        const size_t dot = tags.title.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            tags.title.erase(dot);
        }
    }
    tags.notes = "speed " + std::to_string(summary.speed) + ", " +
                 std::to_string(summary.tickRate) + " ticks per second";
    return exportVgm(image, tags).file;
}
