#include "host/common/editor_view.h"

#include <algorithm>
#include <cstdio>

#include "authoring/source_syntax.h"
#include "editing/commands/instrument_values.h"
#include "editing/text/block_cells.h"
#include "host/common/editor_key_help.h"
#include "outcome/shown_text.h"
#include "playback/view/notation.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

constexpr size_t lineNumberWidth = 2;
constexpr size_t columnWidth = 1 + cellWidth;

std::string instrumentLabel(EditSession& session, uint8_t number) {
    const InstrumentRead read =
        readInstrument(session.document().outline(), session.document().text(), number);
    std::string label = authoring::syntax::hex2(number);
    if (read.written && !read.refusal) {
        label +=
            " " +
            shownText(std::string(read.instrument.name.begin(), read.instrument.name.end()), 24);
    } else if (!read.written) {
        label += " (not written)";
    }
    return label;
}

ViewLine titleLine(EditSession& session, size_t width) {
    TuneDocument& document = session.document();
    const EditSettings& settings = session.keys().settings();
    ViewLineBuilder line(width);
    line.add("fmtune edit  ", ViewStyle::Title)
        .add(shownText(document.fileName(), 60), ViewStyle::Title);
    if (document.modified()) {
        line.add(" *", ViewStyle::Current);
    }
    line.addRight("octave " + std::to_string(settings.octave) + "  step " +
                      std::to_string(settings.step) + "  instrument " +
                      instrumentLabel(session, settings.instrument),
                  ViewStyle::Heading);
    return line.take();
}

ViewLine statusLine(EditSession& session, const EditorSound& sound, size_t width) {
    const authoring::BuildResult& built = session.document().build();
    ViewLineBuilder line(width);
    if (built.refusal) {
        line.add(shownText(built.refusal.reason, 400), ViewStyle::Error);
        return line.take();
    }
    line.add("builds", ViewStyle::Dim);
    if (!built.warnings.empty()) {
        line.add("  " + std::to_string(built.warnings.size()) + " warnings, first: ",
                 ViewStyle::Dim)
            .add(shownText(built.warnings.front().text, 300));
    }
    if (sound.playing) {
        char where[64];
        std::snprintf(where, sizeof where, "  playing order %u line %02X", sound.play.order,
                      sound.play.line);
        line.add(where, ViewStyle::Heading);
    }
    const ViewSettings& settings = session.playKeys().settings();
    if (settings.paused && sound.playing) {
        line.add("  PAUSED", ViewStyle::Current);
    }
    if (settings.keepLooping) {
        line.add("  looping on", ViewStyle::Dim);
    }
    return line.take();
}

ViewLine orderLine(EditSession& session, const EditorSound& sound, size_t width) {
    const std::vector<OrderWord>& orders = session.document().outline().orderEntries();
    const size_t at = session.keys().orderPosition();
    const bool focused = session.keys().focus() == EditFocus::Orders;
    ViewLineBuilder line(width);
    line.add("order ", focused ? ViewStyle::Heading : ViewStyle::Dim);
    const size_t room = width > 6 ? (width - 6) / 4 : 0;
    size_t first = 0;
    if (room > 0 && orders.size() > room && at >= room / 4) {
        first = std::min(at - room / 4, orders.size() - room);
    }
    for (size_t i = first; i < orders.size() && i < first + room; ++i) {
        const int value = orders[i].value;
        const std::string text = value < 0 ? "??" : orderEntryText(static_cast<uint8_t>(value));
        const bool playing = sound.playing && i == sound.play.order;
        if (i == at) {
            line.add("[" + text + "]", focused ? ViewStyle::Cursor : ViewStyle::Current);
        } else {
            line.add(" " + text + " ", playing ? ViewStyle::Playing : ViewStyle::Plain);
        }
    }
    if (orders.empty()) {
        line.add("(empty: Insert adds a position)", ViewStyle::Dim);
    }
    return line.take();
}

ViewLine headingLine(EditSession& session, const EditorSound& sound, unsigned first, unsigned shown,
                     size_t width) {
    const BlockRef block = session.keys().cursor().block;
    const ViewSettings& settings = session.playKeys().settings();
    const unsigned columns = blockColumns(block);
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    for (unsigned c = first; c < first + shown && c < columns; ++c) {
        std::string text;
        if (block.kind == authoring::BlockKind::Pattern) {
            text = std::to_string(c + 1);
            const uint8_t holds = sound.playing ? sound.play.instruments[c] : 0;
            if (holds != 0) {
                text += " " + instrumentLabel(session, holds);
            }
        } else if (block.kind == authoring::BlockKind::InstrumentRiff) {
            text = c == 0 ? "voice" : "op " + std::to_string(c);
        } else {
            text = "riff";
        }
        const bool heard =
            (settings.audible & (1u << c)) != 0 || block.kind != authoring::BlockKind::Pattern;
        line.add("|", ViewStyle::Dim)
            .add(text.substr(0, cellWidth) +
                     std::string(cellWidth - std::min(cellWidth, text.size()), ' '),
                 heard ? ViewStyle::Heading : ViewStyle::Muted);
    }
    line.addRight(blockName(block) + " (" +
                      std::to_string(blockRows(session.document().outline(), block)) + " rows)",
                  ViewStyle::Dim);
    return line.take();
}

ViewLine meterLine(EditSession& session, const EditorSound& sound, unsigned first, unsigned shown,
                   size_t width) {
    const ViewSettings& settings = session.playKeys().settings();
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    for (unsigned c = first; c < first + shown; ++c) {
        line.add("|", ViewStyle::Dim);
        if ((settings.audible & (1u << c)) == 0) {
            line.add("  muted     ", ViewStyle::Muted);
            continue;
        }
        const unsigned cells = sound.peaksMeasured ? meterCells(sound.peaks[c], cellWidth) : 0;
        for (unsigned i = 0; i < cellWidth; ++i) {
            line.add(i < cells ? "#" : " ", i < 6   ? ViewStyle::MeterLow
                                            : i < 9 ? ViewStyle::MeterMid
                                                    : ViewStyle::MeterHigh);
        }
    }
    return line.take();
}

ViewLine footerLine(EditSession& session, size_t width) {
    const Prompt& prompt = session.keys().prompt();
    ViewLineBuilder line(width);
    if (prompt.kind != PromptKind::None) {
        line.add(prompt.label, ViewStyle::Current)
            .add(shownText(prompt.text, 400))
            .add(prompt.kind == PromptKind::Quit ? "" : "_", ViewStyle::Cursor);
    } else if (!session.notice().empty()) {
        line.add(shownText(session.notice(), 400),
                 session.noticeKind() == NoticeKind::Info ? ViewStyle::Notice : ViewStyle::Error);
    } else if (session.playKeys().settings().soloPending) {
        line.add("solo which channel? 1-9", ViewStyle::Current);
    } else {
        line.add(
            "? keys  F5 song  F6 pattern  F7 from cursor  F8 stop  ^S save  ^Z undo  "
            "F3 instrument  F4 orders  Esc end",
            ViewStyle::Dim);
    }
    return line.take();
}

std::vector<ViewLine> helpLines(size_t width, int height) {
    std::vector<ViewLine> lines;
    const std::vector<std::string> help = editorKeyHelpLines();
    for (int r = 0; r < height; ++r) {
        ViewLineBuilder line(width);
        if (static_cast<size_t>(r) < help.size()) {
            line.add("  " + help[static_cast<size_t>(r)]);
        }
        lines.push_back(line.take());
    }
    return lines;
}

}  // namespace

std::vector<ViewLine> layoutEditor(EditSession& session, const EditorSound& sound, int width,
                                   int height) {
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const int h = std::max(height, 1);
    const unsigned columns = blockColumns(session.keys().cursor().block);
    const unsigned shown = std::min(channelsThatFit(width), columns);
    const unsigned column = session.keys().cursor().column;
    unsigned first = std::min(session.playKeys().settings().firstChannel, columns - shown);
    first = std::min(first, column);
    if (column >= first + shown) {
        first = column - shown + 1;
    }
    std::vector<ViewLine> lines;
    lines.push_back(titleLine(session, w));
    lines.push_back(statusLine(session, sound, w));
    lines.push_back(orderLine(session, sound, w));
    lines.push_back(headingLine(session, sound, first, shown, w));
    const int bodyHeight = std::max(h - 6, 1);
    std::vector<ViewLine> body;
    if (session.playKeys().settings().showKeys) {
        body = helpLines(w, bodyHeight);
    } else if (session.keys().focus() == EditFocus::Instrument) {
        body = instrumentPanelLines(session, w, bodyHeight);
    } else {
        body = editorGridLines(session, sound, first, shown, w, bodyHeight);
    }
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(meterLine(session, sound, first, std::min(shown, gridChannels), w));
    lines.push_back(footerLine(session, w));
    lines.resize(static_cast<size_t>(h));
    return lines;
}
