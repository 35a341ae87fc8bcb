#include "host/web/tune_description.h"

#include <map>

#include "host/web/play_engine.h"
#include "outcome/shown_text.h"
#include "playback/intake/tune_credits.h"
#include "playback/view/notation.h"
#include "playback/view/play_view.h"
#include "tune/builtin_tune.h"

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

namespace {

// The terminal view's own cells, so that both views spell every entry alike; the page draws a
// pattern from them only when the playing pattern changes. Names go as the tune has them, made
// safe to show: the page has no need to fold them to ASCII as the terminal does.
std::string displayText(const TuneDisplay& tune, const TuneSummary& summary,
                        const TuneCredits& credits) {
    std::string text;
    if (!credits.title.empty()) {
        text += "title " + shownText(credits.title) + '\n';
    }
    if (!credits.author.empty()) {
        text += "author " + shownText(credits.author) + '\n';
    }
    text += "orders";
    for (const uint8_t entry : tune.orders) {
        text += ' ' + orderEntryText(entry);
    }
    text += '\n';
    std::map<uint8_t, std::string> names;
    for (const InstrumentSummary& instrument : summary.instruments) {
        names[instrument.number] = shownText(instrument.name, 64);  // a later record wins
    }
    for (const auto& [number, name] : names) {
        text += "instrument " + instrumentText(number) + ' ' + name + '\n';
    }
    for (const auto& [number, pattern] : tune.patterns) {
        text += "pattern " + patternText(number) + '\n';
        for (size_t r = 0; r < pattern.rows.size(); ++r) {
            text += rowText(static_cast<unsigned>(r));
            for (const std::string& cell : pattern.rows[r]) {
                text += "|" + cell;
            }
            text += '\n';
        }
    }
    return text;
}

}  // namespace

TuneDescription describeForPage(const uint8_t* image, size_t, uint8_t beatRows) {
    TuneDescription description;
    const TuneSummary summary = summarizeTune(image);
    description.display = describeTune(image, std::string());
    description.display.beatRows = beatRows;
    description.text = displayText(description.display, summary, readTuneCredits(image));
    description.tickRate = summary.tickRate;
    description.speed = summary.speed;
    description.orderCount = static_cast<int32_t>(summary.orders.size());
    const TuneLength length = measureTuneLength(image);
    description.lengthTicks = length.ticks;
    description.repeated = length.repeated;
    description.start = snapshotBeforePlay(image);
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
