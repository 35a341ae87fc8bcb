#include "host/web/tune_description.h"

#include <cstdio>

#include "host/web/play_engine.h"
#include "playback/view/notation.h"
#include "playback/view/play_view.h"
#include "tune/builtin_tune.h"

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

namespace {

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The terminal view's own cells, so that both views spell every entry alike; the page draws a
// pattern from them only when the playing pattern changes.
std::string displayText(const TuneDisplay& tune) {
    std::string text = "orders";
    for (const uint8_t entry : tune.orders) {
        text += ' ' + orderEntryText(entry);
    }
    text += '\n';
    for (const auto& [number, name] : tune.instrumentNames) {
        text += "instrument " + hex2(number) + ' ' + name + '\n';
    }
    for (const auto& [number, pattern] : tune.patterns) {
        text += "pattern " + hex2(number) + '\n';
        for (const GridRow& row : pattern.rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                text += (c == 0 ? "" : "|") + row[c];
            }
            text += '\n';
        }
    }
    return text;
}

}  // namespace

TuneDescription describeForPage(const uint8_t* image, size_t) {
    TuneDescription description;
    const TuneSummary summary = summarizeTune(image);
    description.display = displayText(describeTune(image, std::string()));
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
