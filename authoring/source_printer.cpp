/*
 * Writes a tune model out as source text: header, instruments, orders, patterns, then riffs. The
 * print functions append to one string that the caller owns, so the order of calls in printSource
 * is the order of the text. Patterns and both kinds of riff share printBlock, which writes a line
 * as a grid row when its entries fit one cell per column and as an entry list when the grid would
 * lose something. Both forms build their cells with the same cell text.
 */
#include "authoring/source_printer.h"

#include <algorithm>
#include <cstdio>

#include "authoring/pattern_length.h"
#include "authoring/source_syntax.h"
#include "player/tune_image.h"

namespace authoring {

namespace {

using namespace syntax;

std::string decimal(unsigned value) {
    return std::to_string(value);
}

// The note's low seven bits select its text; the top bit marks instrument reuse and counts only
// when a note is present. With reuse, an instrument number gets a leading "+", so it stays
// distinct from a plain instrument change.
std::string cellText(const Entry& entry) {
    std::string text = entry.hasNote ? noteText(entry.note & 0x7F) : emptyNote;
    text += ' ';
    const bool reuse = entry.hasNote && (entry.note & 0x80) != 0;
    if (reuse) {
        text += entry.hasInstrument ? "+" + hex2(entry.instrument) : reuseInstrument;
    } else {
        text += entry.hasInstrument ? hex2(entry.instrument) : emptyInstrument;
    }
    text += ' ';
    text += entry.hasCommand ? hex2(entry.command) + hex2(entry.parameter) : emptyCommand;
    return text;
}

// Built once, on the first call. Its length also sets the column width of the headings in
// printBlock.
const std::string& emptyCell() {
    static const std::string text = cellText(Entry{});
    return text;
}

// The grid says "one entry per column, in column order, none of them empty"; anything else
// needs the entry list.
bool fitsGrid(const LineRecord& record, BlockKind kind) {
    // Starts below column 0 so that a first entry there passes. The comparison rejects repeats as
    // well as disorder: columns 0, 2, 2 fail at the third entry.
    int previous = -1;
    for (const Entry& entry : record.entries) {
        if (entry.isEmpty() || entry.column <= previous || entry.column >= gridColumns(kind)) {
            return false;
        }
        // Only the entry list can write the open last bit mark, so a grid row would drop this
        // state.
        if (kind == BlockKind::ChannelRiff && !entry.lastBit)
            return false;
        previous = entry.column;
    }
    return true;
}

// Channels count from 1; an instrument riff's first cell is for the voice as a whole, the
// others for operators 1..4.
std::string columnHeading(BlockKind kind, int column) {
    switch (kind) {
        case BlockKind::Pattern:
            return "channel " + decimal(static_cast<unsigned>(column + 1));
        case BlockKind::InstrumentRiff:
            return column == 0 ? std::string("voice")
                               : "op " + decimal(static_cast<unsigned>(column));
        case BlockKind::ChannelRiff:
            break;
    }
    return "riff";
}

// A list entry's column: a pattern's channel by its number, ch1..ch16; in riffs, a hex digit.
std::string listColumnText(const Entry& entry, BlockKind kind) {
    if (kind == BlockKind::Pattern)
        return channelPrefix + decimal(entry.column + 1u);
    // The mask keeps the index inside the sixteen digits; column 10 gives "A".
    std::string text(1, "0123456789ABCDEF"[entry.column & 15]);
    if (kind == BlockKind::ChannelRiff && !entry.lastBit)
        text += openLastBitMark;
    return text;
}

// Records must be in ascending line order without repeats. One cursor moves through the block, and
// a record whose line has already passed would hold it there, leaving out everything after it.
void printBlock(std::string& out, const Block& block, BlockKind kind,
                int rows = tune_image::linesPerBlock) {
    const int columns = gridColumns(kind);
    out += "; ";
    for (int c = 0; c < columns; ++c) {
        std::string heading = " | " + columnHeading(kind, c);
        // The 3 covers the " | " before each cell, so the headings stand over the cells below.
        heading.resize(3 + emptyCell().size(), ' ');
        out += heading;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    out += '\n';
    size_t next = 0;
    for (int line = 0; line < rows; ++line) {
        const LineRecord* record =
            next < block.size() && block[next].line == line ? &block[next++] : nullptr;
        out += hex2(static_cast<uint8_t>(line));
        if (record != nullptr && !fitsGrid(*record, kind)) {
            out += " :";
            for (size_t e = 0; e < record->entries.size(); ++e) {
                const Entry& entry = record->entries[e];
                out += e == 0 ? " " : " , ";
                out += listColumnText(entry, kind) + ' ' + cellText(entry);
            }
        } else {
            // Entries advance in step with the columns, which works because fitsGrid has
            // established rising columns within range. With entries in columns 0 and 3, columns 1
            // and 2 print as empty cells while e waits at 1.
            size_t e = 0;
            for (int c = 0; c < columns; ++c) {
                out += " | ";
                if (record != nullptr && e < record->entries.size() &&
                    record->entries[e].column == c) {
                    out += cellText(record->entries[e++]);
                } else {
                    out += emptyCell();
                }
            }
        }
        out += '\n';
    }
}

// Unpacks the five bytes of each operator. Byte 1, for example, holds ksl in its top two bits and
// level in the other six: 0x9F prints ksl 2 and level 31.
void printOperators(std::string& out, const Instrument& instrument) {
    out += "    ;     flags mul ksl level attack decay sustain release wave\n";
    for (int i = 0; i < 4; ++i) {
        const auto& op = instrument.operators[static_cast<size_t>(i)];
        char line[96];
        std::snprintf(line, sizeof line, "    op %d  %s  %3u %3u %5u %6u %5u %7u %7u %4u\n", i + 1,
                      operatorFlagsText(op[0]).c_str(), op[0] & 15u, op[1] >> 6u, op[1] & 63u,
                      op[2] >> 4u, op[2] & 15u, op[3] >> 4u, op[3] & 15u,
                      static_cast<unsigned>(op[4]));
        out += line;
    }
}

// Ends without a blank line so that a single section can be printed alone; printInstrument adds
// the separator.
void printInstrumentLines(std::string& out, const Instrument& instrument) {
    out += "instrument " + hex2(instrument.number) + " " + quote(instrument.name) + "\n";
    out += "    algorithm " + decimal(instrument.algorithm()) + "\n";
    out += std::string("    panning ") + panningName(static_cast<uint8_t>(instrument.voice >> 3)) +
           " " + panningName(static_cast<uint8_t>(instrument.voice >> 5)) + "\n";
    // With this algorithm the opaque bytes are written as they are, in place of the feedback to
    // operator lines. A riff can follow in either case.
    if (instrument.algorithm() == tune_image::noVoiceAlgorithm) {
        out += "    opaque";
        for (uint8_t byte : instrument.opaque)
            out += " " + hex2(byte);
        out += "\n";
    } else {
        // Two values share the byte, low half first: 0x73 prints "3 7".
        out += "    feedback " + decimal(instrument.feedback & 15u) + " " +
               decimal(instrument.feedback >> 4u) + "\n";
        out += "    detune " + decimal(instrument.detune >> 4u) + "\n";
        out += "    riff-speed " + decimal(instrument.detune & 15u) + "\n";
        out += "    volume " + decimal(instrument.volume) + "\n";
        printOperators(out, instrument);
    }
    if (instrument.hasRiff) {
        out += "    riff\n";
        printBlock(out, instrument.riff, BlockKind::InstrumentRiff);
    }
}

void printInstrument(std::string& out, const Instrument& instrument) {
    printInstrumentLines(out, instrument);
    out += "\n";
}

// The description as the title and the author where it is just that (a first line and at most
// one more), else as itself.
void printCredits(std::string& out, const Bytes& description) {
    if (description.empty())
        return;
    const auto separator = std::find(description.begin(), description.end(), creditsSeparator);
    // The first test also guards separator + 1, which must not be formed from the end iterator.
    if (separator != description.end() &&
        std::find(separator + 1, description.end(), creditsSeparator) != description.end()) {
        out += "    description " + quote(description) + "\n";
        return;
    }
    // Without a separator this range is the whole description. A separator at the very end still
    // yields an author line, with empty text, so it is not lost.
    out += "    title " + quote(Bytes(description.begin(), separator)) + "\n";
    if (separator != description.end())
        out += "    author " + quote(Bytes(separator + 1, description.end())) + "\n";
}

void printHeader(std::string& out, const TuneModel& tune) {
    out += "tune\n";
    out += "    signature " + quote(Bytes(tune.signature.begin(), tune.signature.end())) + "\n";
    printCredits(out, tune.description);
    out += "    speed " + decimal(tune.flags & tune_image::flagSpeedMask) + "\n";
    if ((tune.flags & tune_image::flagRateField) != 0) {
        std::string rate = "    rate " + decimal(tune.rate);
        // Pads to 28 characters, but leaves at least one space before the semicolon. The tick
        // figure is rounded down: rate 125 gives 50, and so does 127.
        rate.resize(std::max<size_t>(rate.size() + 1, 28), ' ');
        out += rate + "; " + decimal(tune.rate * 2u / 5u) + " ticks a second\n";
    } else {
        out += "    rate none\n";
    }
    out += std::string("    slow-timing ") +
           ((tune.flags & tune_image::flagSlowTiming) != 0 ? "on" : "off") + "\n";
    if ((tune.flags & 0x80) != 0)
        out += "    flag-bit-7 on\n";
    // 0xFF is left unwritten, here and for the riff list, so a missing line stands for that value.
    if (tune.patternListEnd != 0xFF)
        out += "    pattern-list-end " + hex2(tune.patternListEnd) + "\n";
    if (tune.riffListEnd != 0xFF)
        out += "    riff-list-end " + hex2(tune.riffListEnd) + "\n";
    out += "\n";
}

// Sixteen entries to a line: 20 orders give lines of 16 and 4. A jump counts as one entry although
// it prints as two words.
void printOrders(std::string& out, const Bytes& orders) {
    for (size_t i = 0; i < orders.size(); i += 16) {
        out += "order";
        for (size_t k = i; k < orders.size() && k < i + 16; ++k) {
            const uint8_t entry = orders[k];
            if ((entry & tune_image::orderJumpMarker) != 0) {
                out += " jump " + decimal(entry & tune_image::orderTargetMask);
            } else {
                out += " " + decimal(entry);
            }
        }
        out += "\n";
    }
    if (!orders.empty())
        out += "\n";
}

}  // namespace

std::string printInstrumentSection(const Instrument& instrument) {
    std::string out;
    printInstrumentLines(out, instrument);
    return out;
}

std::string printSource(const TuneModel& tune) {
    std::string out;
    printHeader(out, tune);
    for (const Instrument& instrument : tune.instruments)
        printInstrument(out, instrument);
    printOrders(out, tune.orders);
    for (const PatternBlock& pattern : tune.patterns) {
        Block shown;
        // patternRows supplies both the row count and the block to print, so the two must be used
        // together.
        const uint8_t rows = patternRows(pattern.block, shown);
        out += "pattern " + decimal(pattern.number);
        if (rows < fullPatternRows)
            out += " rows " + decimal(rows);
        out += "\n";
        printBlock(out, shown, BlockKind::Pattern, rows);
        out += "\n";
    }
    for (const RiffBlock& riff : tune.riffs) {
        // The high half is the riff number and the low half the channel, printed as stored: 0x23
        // gives "riff 2 channel 3".
        out += "riff " + decimal(riff.identity >> 4u) + " channel " + decimal(riff.identity & 15u) +
               "\n";
        printBlock(out, riff.block, BlockKind::ChannelRiff);
        out += "\n";
    }
    // Sections end in a blank line; this drops the last one and keeps a single final newline.
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') {
        out.pop_back();
    }
    return out;
}

}  // namespace authoring
