#include "playback/view/play_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "playback/intake/tune_summary.h"
#include "playback/intake/tune_timing.h"
#include "playback/model/play_model.h"
#include "playback/view/view_line_builder.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

constexpr size_t lineNumberWidth = 2;
constexpr size_t columnWidth = 1 + cellWidth;  // the bar, then the cell
constexpr double meterRangeDb = 48.0;

void noWrite(void*, uint16_t, uint8_t) {}

std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            c = '?';
        }
    }
    return out;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string fitted(const std::string& text, size_t width) {
    std::string out = text.substr(0, std::min(text.size(), width));
    out.resize(width, ' ');
    return out;
}

bool heard(const ViewSettings& settings, unsigned channel) {
    return (settings.audible & (1u << channel)) != 0;
}

std::string elapsedText(uint64_t frame) {
    return formatDuration(static_cast<double>(frame) / PlayModel::frameRate, false);
}

ViewLine titleLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                   size_t width) {
    ViewLineBuilder line(width);
    line.add("fmtune  ", ViewStyle::Title).add(tune.title, ViewStyle::Title);
    std::string state = "loop " + std::to_string(play.repeats + 1);
    if (settings.keepLooping) {
        state += " (looping on)";
    }
    if (play.ended) {
        state += "  ended";
    } else if (settings.paused) {
        state += "  PAUSED";
    }
    line.addRight(state, settings.paused ? ViewStyle::Current : ViewStyle::Heading);
    return line.take();
}

ViewLine timingLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                    size_t width) {
    ViewLineBuilder line(width);
    line.add("signature ", ViewStyle::Dim).add("\"" + tune.signature + "\"");
    line.add("  speed ", ViewStyle::Dim).add(std::to_string(play.speed));
    line.add("  rate ", ViewStyle::Dim).add(std::to_string(tune.tickRate) + "/s");
    line.add("  ").add(elapsedText(play.frame) + " / " + tune.total, ViewStyle::Heading);
    line.add("  volume ", ViewStyle::Dim).add(std::to_string(settings.volumePercent) + "%");
    return line.take();
}

ViewLine orderLine(const TuneDisplay& tune, const PlaySnapshot& play, size_t width) {
    ViewLineBuilder line(width);
    const std::string label = "order ";
    line.add(label, ViewStyle::Dim);
    if (tune.orders.empty()) {
        return line.take();
    }
    // Each position takes four columns ("[05]" or " 05 "); the window follows the playing one,
    // keeping a quarter of the room before it.
    const size_t room = width > label.size() ? (width - label.size()) / 4 : 0;
    const size_t count = tune.orders.size();
    size_t first = 0;
    if (room > 0 && count > room && play.order >= room / 4) {
        first = std::min<size_t>(play.order - room / 4, count - room);
    }
    for (size_t i = first; i < count && i < first + room; ++i) {
        const uint8_t entry = tune.orders[i];
        const std::string text = fitted(orderEntryText(entry), 3);
        if (i == play.order) {
            line.add("[" + trimmed(text) + "]", ViewStyle::Current);
        } else {
            line.add(" " + trimmed(text) + " ");
        }
    }
    return line.take();
}

ViewLine channelHeading(const TuneDisplay& tune, const PlaySnapshot& play,
                        const ViewSettings& settings, unsigned first, unsigned shown,
                        size_t width) {
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    for (unsigned c = first; c < first + shown; ++c) {
        const uint8_t instrument = play.instruments[c];
        std::string text = std::to_string(c + 1) + " ";
        if (instrument == 0) {
            text += "--";
        } else {
            text += hex2(instrument);
            const auto name = tune.instrumentNames.find(instrument);
            if (name != tune.instrumentNames.end()) {
                text += " " + name->second;
            }
        }
        line.add("|", ViewStyle::Dim);
        line.add(fitted(text, cellWidth),
                 heard(settings, c) ? ViewStyle::Heading : ViewStyle::Muted);
    }
    return line.take();
}

ViewLine gridLine(const std::vector<GridRow>& rows, int lineNumber, bool playing,
                  const ViewSettings& settings, unsigned first, unsigned shown, size_t width) {
    ViewLineBuilder line(width);
    if (lineNumber < 0 || lineNumber >= static_cast<int>(rows.size())) {
        return line.take();
    }
    const ViewStyle base = playing ? ViewStyle::Playing : ViewStyle::Plain;
    line.add(hex2(static_cast<unsigned>(lineNumber)),
             playing ? ViewStyle::Playing : ViewStyle::Dim);
    for (unsigned c = first; c < first + shown; ++c) {
        const std::string& cell = rows[static_cast<size_t>(lineNumber)][c];
        line.add("|", playing ? ViewStyle::Playing : ViewStyle::Dim);
        const bool empty = cell == "... .. ....";
        ViewStyle style = base;
        if (!playing) {
            style = !heard(settings, c) || empty ? ViewStyle::Dim : ViewStyle::Plain;
        }
        line.add(cell, style);
    }
    return line.take();
}

ViewLine meterLine(const PlaySnapshot& play, const ViewSettings& settings, unsigned first,
                   unsigned shown, size_t width) {
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    for (unsigned c = first; c < first + shown; ++c) {
        line.add("|", ViewStyle::Dim);
        if (!heard(settings, c)) {
            line.add(fitted("  muted", cellWidth), ViewStyle::Muted);
            continue;
        }
        const unsigned cells = play.peaksMeasured ? meterCells(play.peaks[c], cellWidth) : 0;
        const unsigned low = cellWidth * 6 / 10;
        const unsigned mid = cellWidth * 85 / 100;
        for (unsigned i = 0; i < cellWidth; ++i) {
            if (i >= cells) {
                line.add(" ");
            } else {
                line.add("#", i < low   ? ViewStyle::MeterLow
                              : i < mid ? ViewStyle::MeterMid
                                        : ViewStyle::MeterHigh);
            }
        }
    }
    return line.take();
}

const char* const keyHelp[] = {
    "space      pause / resume",
    "<- ->      previous / next order position",
    "1-9        mute / unmute a channel",
    "Shift+1-9  solo a channel (or s, then the digit)",
    "0          all channels on",
    "+ -        output volume",
    "[ ]        scroll the channels when not all fit",
    "l          keep looping past the repeat",
    "q Esc      end",
    "?          this list",
};

}  // namespace

TuneDisplay describeTune(const uint8_t* image, const std::string& name, const std::string& total) {
    const TuneSummary summary = summarizeTune(image);
    TuneDisplay tune;
    tune.title = printable(summary.description.empty() ? name : summary.description);
    tune.signature = printable(trimmed(summary.signature));
    tune.tickRate = summary.tickRate;
    tune.total = total;
    tune.orders = summary.orders;
    for (const InstrumentSummary& instrument : summary.instruments) {
        tune.instrumentNames[instrument.number] = printable(instrument.name);
    }
    // A loaded player knows where each pattern's line records start.
    auto player = std::make_unique<TunePlayer>();
    player->load(image, noWrite, nullptr);
    const PlayerView view(*player);
    for (const uint8_t number : summary.patterns) {
        tune.patterns[number] = patternGrid(view.patternBlock(number));
    }
    return tune;
}

PlaySnapshot snapshotOf(const PlayModel& model) {
    PlaySnapshot play;
    const PlayerView view = model.player();
    const PlayModel::Position position = model.position();
    play.frame = model.frame();
    play.ticks = model.ticks();
    play.order = position.order;
    play.pattern = position.pattern;
    play.line = position.line;
    play.speed = view.speed();
    play.repeats = model.repeatsHeard();
    play.ended = model.phase() != PlayModel::Phase::Playing;
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        play.instruments[c] = view.channel(c).instrument;
    }
    return play;
}

std::string orderEntryText(uint8_t entry) {
    return (entry & 0x80) != 0 ? "J" + hex2(entry & 0x7F) : hex2(entry);
}

unsigned channelsThatFit(int width) {
    const size_t room = width > static_cast<int>(lineNumberWidth)
                            ? static_cast<size_t>(width) - lineNumberWidth
                            : 0;
    return static_cast<unsigned>(std::clamp<size_t>(room / columnWidth, 1, gridChannels));
}

unsigned meterCells(uint16_t peak, unsigned cells) {
    if (peak == 0) {
        return 0;
    }
    const double db = 20.0 * std::log10(static_cast<double>(peak) / 32767.0);
    const double fraction = std::clamp((db + meterRangeDb) / meterRangeDb, 0.0, 1.0);
    return std::max(1u, static_cast<unsigned>(std::lround(fraction * cells)));
}

std::vector<ViewLine> layoutView(const TuneDisplay& tune, const PlaySnapshot& play,
                                 const ViewSettings& settings, int width, int height) {
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const int h = std::max(height, 1);
    const unsigned shown = channelsThatFit(width);
    const unsigned first = std::min(settings.firstChannel, gridChannels - shown);

    std::vector<ViewLine> lines;
    lines.push_back(titleLine(tune, play, settings, w));
    lines.push_back(timingLine(tune, play, settings, w));
    lines.push_back(orderLine(tune, play, w));
    lines.push_back(channelHeading(tune, play, settings, first, shown, w));

    // Title, timing, orders and channel heading above; meters and the key line below.
    const int gridHeight = std::max(h - 6, 1);
    if (settings.showKeys) {
        for (int r = 0; r < gridHeight; ++r) {
            ViewLineBuilder line(w);
            const size_t count = sizeof keyHelp / sizeof keyHelp[0];
            if (r < static_cast<int>(count)) {
                line.add("  ").add(keyHelp[r]);
            }
            lines.push_back(line.take());
        }
    } else if (!tune.hasPatterns) {
        for (int r = 0; r < gridHeight; ++r) {
            ViewLineBuilder line(w);
            if (r == gridHeight / 2) {
                line.add("  a register log: no patterns to show", ViewStyle::Dim);
            }
            lines.push_back(line.take());
        }
    } else {
        const auto found = tune.patterns.find(static_cast<uint8_t>(play.pattern));
        static const std::vector<GridRow> blank = emptyGrid();
        const std::vector<GridRow>& rows =
            play.pattern >= 0 && found != tune.patterns.end() ? found->second : blank;
        const int middle = gridHeight / 2;
        for (int r = 0; r < gridHeight; ++r) {
            const int lineNumber = static_cast<int>(play.line) + r - middle;
            lines.push_back(gridLine(rows, lineNumber, r == middle, settings, first, shown, w));
        }
    }

    lines.push_back(meterLine(play, settings, first, shown, w));
    ViewLineBuilder footer(w);
    if (!settings.notice.empty()) {
        footer.add(printable(settings.notice), ViewStyle::Error);
    } else if (settings.soloPending) {
        footer.add("solo which channel? 1-9", ViewStyle::Current);
    } else {
        std::string keys = "? keys  space pause  <- -> order  1-9 mute  s solo  0 all  q end";
        if (shown < gridChannels) {
            keys += "  [ ] channels";
        }
        footer.add(keys, ViewStyle::Dim);
    }
    lines.push_back(footer.take());
    lines.resize(static_cast<size_t>(h));
    return lines;
}
