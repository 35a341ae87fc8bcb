#include "authoring/source_parser.h"

#include <map>
#include <optional>
#include <vector>

#include "authoring/image_codec.h"
#include "authoring/pattern_length.h"
#include "authoring/source_syntax.h"
#include "authoring/source_tokens.h"
#include "authoring/tune_tempo.h"
#include "player/tune_image.h"

namespace authoring {

namespace {

using namespace syntax;

enum class Section { None, Tune, Instrument, Order, Block };

class Parser {
  public:
    TuneModel run(const std::string& text);

  private:
    struct FieldSeen {
        int line;
        int column;
    };

    struct OpenBlock {
        Block* block = nullptr;
        BlockKind kind = BlockKind::Pattern;
        std::string name;  // for messages: "pattern 3"
        int line = 0;      // of the block's header
        int column = 0;
        int lastRow = -1;
        uint8_t rows = fullPatternRows;
        SourcePlace rowsPlace;  // where a shorter length was written
    };

    // A tempo waits for the tune section's end, where the speed it depends on is known.
    struct TempoField {
        bool given = false;
        bool inBeats = false;
        uint32_t value = 0;  // beats a minute, or ticks a second
        uint32_t rowsPerBeat = 4;
        SourcePlace place;
    };

    void parseLine(SourceLine& line);
    void startSection(SourceLine& line, const Token& keyword);
    void tuneField(SourceLine& line, const Token& keyword);
    void tempoField(SourceLine& line);
    Bytes creditField(SourceLine& line, const std::string& name);
    void refuseBoth(const std::string& name, const std::string& other, SourceLine& line,
                    const Token& keyword);
    void closeTune();
    void instrumentField(SourceLine& line, const Token& keyword);
    void orderEntries(SourceLine& line);
    void row(SourceLine& line);
    void gridRow(SourceLine& line, LineRecord& record);
    void listRow(SourceLine& line, LineRecord& record);
    uint8_t listColumn(SourceLine& line, bool& open);
    std::string cellName(int cell) const;
    Entry cell(SourceLine& line, const std::vector<const Token*>& fields, int column,
               int emptyColumn, const std::string& name);
    void openBlock(Block* block, BlockKind kind, const std::string& name, SourcePlace header);
    void closeSection();
    void closeInstrument();
    void closeBlock();
    void markFieldSeen(const std::map<std::string, FieldSeen>& seen, const std::string& name,
                       SourceLine& line, const Token& keyword);

    uint32_t decimal(SourceLine& line, uint32_t limit, const std::string& what);
    uint8_t hexByte(SourceLine& line, const std::string& what);
    bool onOff(SourceLine& line);
    Bytes string(SourceLine& line, const std::string& what);

    TuneModel tune_;
    Section section_ = Section::None;
    bool tuneSeen_ = false;
    std::map<std::string, FieldSeen> fields_;  // of the open tune section or instrument
    Instrument* instrument_ = nullptr;
    FieldSeen instrumentHeader_{0, 0};
    OpenBlock open_;
    TempoField tempo_;
    Bytes title_;
    Bytes author_;
};

TuneModel Parser::run(const std::string& text) {
    tune_.signature.fill(' ');
    tune_.flags = 6;
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        const std::string content = text.substr(start, end - start);
        SourceLine line(tokenize(content, number), number, static_cast<int>(content.size()) + 1);
        if (!line.atEnd())
            parseLine(line);
        if (end == text.size())
            break;
        start = end + 1;
    }
    closeSection();
    return tune_;
}

void Parser::parseLine(SourceLine& line) {
    const Token* first = line.peek();
    const Token* second = line.peek(1);
    if (first->kind == TokenKind::Word && parseHex2(first->text) && second != nullptr &&
        (second->kind == TokenKind::Bar || second->kind == TokenKind::Colon)) {
        if (section_ != Section::Block) {
            line.fail("a section keyword (tune, instrument, order, pattern or riff) before rows");
        }
        row(line);
        return;
    }
    const Token& keyword =
        line.word("a section keyword (tune, instrument, order, pattern or riff), a field or a row");
    const std::string& name = keyword.text;
    const bool channelRiffHeader = name == "riff" && !line.atEnd();
    if (name == "tune" || name == "instrument" || name == "order" || name == "pattern" ||
        channelRiffHeader) {
        closeSection();
        startSection(line, keyword);
        return;
    }
    if (name == "riff") {
        if (section_ != Section::Instrument) {
            failAt(line.number(), keyword.column,
                   "expected 'riff NUMBER channel CHANNEL', or 'riff' alone inside an instrument");
        }
        closeSection();
        instrument_->hasRiff = true;
        instrument_->riffPlace = {line.number(), keyword.column};
        openBlock(&instrument_->riff, BlockKind::InstrumentRiff,
                  "the riff of instrument " + hex2(instrument_->number),
                  {line.number(), keyword.column});
        section_ = Section::Block;
        return;
    }
    switch (section_) {
        case Section::Tune:
            tuneField(line, keyword);
            return;
        case Section::Instrument:
            instrumentField(line, keyword);
            return;
        case Section::Block:
            failAt(line.number(), keyword.column,
                   "expected a row (2 hex digits, then '|' or ':') in " + open_.name + ", got '" +
                       name + "'");
        case Section::None:
        case Section::Order:
            break;
    }
    failAt(line.number(), keyword.column,
           "expected a section keyword (tune, instrument, order, pattern or riff), got '" + name +
               "'");
}

void Parser::startSection(SourceLine& line, const Token& keywordToken) {
    const std::string& keyword = keywordToken.text;
    const SourcePlace header{line.number(), keywordToken.column};
    if (keyword == "tune") {
        if (tuneSeen_)
            line.fail("the end of the line; the tune section is given only once");
        line.expectEnd();
        tuneSeen_ = true;
        section_ = Section::Tune;
        fields_.clear();
    } else if (keyword == "instrument") {
        const int column = line.column();
        const auto number = parseHex2(line.word("an instrument number 01..7F").text);
        if (!number || *number < 1 || *number > tune_image::maxInstrumentNumber) {
            failAt(line.number(), column, "expected an instrument number 01..7F (hex)");
        }
        const Bytes name = string(line, "the instrument's name as a quoted string");
        line.expectEnd();
        tune_.instruments.emplace_back();
        instrument_ = &tune_.instruments.back();
        instrument_->number = *number;
        instrument_->name = name;
        instrument_->place = {line.number(), column};
        instrumentHeader_ = {line.number(), column};
        section_ = Section::Instrument;
        fields_.clear();
    } else if (keyword == "order") {
        section_ = Section::Order;
        orderEntries(line);
    } else if (keyword == "pattern") {
        const uint32_t number = decimal(line, 99, "a pattern number 0..99");
        uint8_t rows = fullPatternRows;
        SourcePlace rowsPlace;
        if (!line.atEnd()) {
            const int rowsWordColumn = line.column();
            if (line.word("'rows' and the pattern's length, or the end of the line").text !=
                "rows") {
                failAt(line.number(), rowsWordColumn,
                       "expected 'rows' and the pattern's length, or the end of the line");
            }
            rowsPlace = {line.number(), line.column()};
            const uint32_t length = decimal(line, fullPatternRows, "a length of 1..64 rows");
            if (length == 0)
                failAt(rowsPlace.line, rowsPlace.column, "expected a length of 1..64 rows");
            rows = static_cast<uint8_t>(length);
        }
        line.expectEnd();
        tune_.patterns.push_back({static_cast<uint8_t>(number), {}, header});
        openBlock(&tune_.patterns.back().block, BlockKind::Pattern,
                  "pattern " + std::to_string(number), header);
        open_.rows = rows;
        open_.rowsPlace = rowsPlace;
        section_ = Section::Block;
    } else {
        const uint32_t number = decimal(line, 9, "a riff number 0..9");
        const int channelWordColumn = line.column();
        if (line.word("'channel' after the riff number").text != "channel") {
            failAt(line.number(), channelWordColumn, "expected 'channel' after the riff number");
        }
        const int channelColumn = line.column();
        const uint32_t channel = decimal(line, 9, "a riff channel 1..9");
        if (channel == 0)
            failAt(line.number(), channelColumn, "expected a riff channel 1..9, got '0'");
        line.expectEnd();
        tune_.riffs.push_back({static_cast<uint8_t>(number << 4 | channel), {}, header});
        openBlock(&tune_.riffs.back().block, BlockKind::ChannelRiff,
                  "riff " + std::to_string(number) + " of channel " + std::to_string(channel),
                  header);
        section_ = Section::Block;
    }
}

void Parser::markFieldSeen(const std::map<std::string, FieldSeen>& seen, const std::string& name,
                           SourceLine& line, const Token& keyword) {
    const auto found = seen.find(name);
    if (found != seen.end()) {
        failAt(line.number(), keyword.column,
               "expected each field once; '" + name + "' was given on line " +
                   std::to_string(found->second.line));
    }
    fields_[name] = {line.number(), keyword.column};
}

void Parser::tuneField(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    if (name != "signature" && name != "speed" && name != "rate" && name != "tempo" &&
        name != "slow-timing" && name != "title" && name != "author" && name != "description" &&
        name != "flag-bit-7" && name != "pattern-list-end" && name != "riff-list-end") {
        failAt(line.number(), keyword.column,
               "expected a tune field (signature, title, author, speed, tempo, rate, "
               "slow-timing, description, flag-bit-7, pattern-list-end, riff-list-end), got '" +
                   name + "'");
    }
    markFieldSeen(fields_, name, line, keyword);
    // Two spellings of one header byte: the source gives one of them.
    if (name == "rate" || name == "tempo")
        refuseBoth(name, name == "rate" ? "tempo" : "rate", line, keyword);
    if (name == "description") {
        refuseBoth(name, "title", line, keyword);
        refuseBoth(name, "author", line, keyword);
    } else if (name == "title" || name == "author") {
        refuseBoth(name, "description", line, keyword);
    }
    if (name == "signature") {
        const int column = line.column();
        const Bytes text = string(line, "the signature as a quoted string");
        if (text.size() > tune_.signature.size()) {
            failAt(line.number(), column,
                   "expected a signature of at most 16 bytes, got " + std::to_string(text.size()));
        }
        tune_.signature.fill(' ');
        std::copy(text.begin(), text.end(), tune_.signature.begin());
    } else if (name == "speed") {
        const uint32_t speed = decimal(line, 31, "a speed 0..31 (ticks per row)");
        tune_.flags = static_cast<uint8_t>((tune_.flags & ~tune_image::flagSpeedMask) | speed);
    } else if (name == "tempo") {
        tempoField(line);
    } else if (name == "title" || name == "author") {
        (name == "title" ? title_ : author_) = creditField(line, name);
    } else if (name == "rate") {
        const Token* value = line.peek();
        if (value != nullptr && value->kind == TokenKind::Word && value->text == "none") {
            line.take("");
            tune_.flags = static_cast<uint8_t>(tune_.flags & ~tune_image::flagRateField);
        } else {
            tune_.rate =
                static_cast<uint16_t>(decimal(line, 65535, "a rate field 0..65535 or 'none'"));
            tune_.flags = static_cast<uint8_t>(tune_.flags | tune_image::flagRateField);
        }
    } else if (name == "slow-timing") {
        tune_.flags = static_cast<uint8_t>(onOff(line) ? tune_.flags | tune_image::flagSlowTiming
                                                       : tune_.flags & ~tune_image::flagSlowTiming);
    } else if (name == "flag-bit-7") {
        tune_.flags = static_cast<uint8_t>(onOff(line) ? tune_.flags | 0x80 : tune_.flags & 0x7F);
    } else if (name == "description") {
        const int column = line.column();
        tune_.description = string(line, "the description as a quoted string");
        for (uint8_t byte : tune_.description) {
            if (byte == 0) {
                failAt(line.number(), column,
                       "expected a description without \\x00 (the 0 byte ends it)");
            }
        }
    } else if (name == "pattern-list-end") {
        const int column = line.column();
        const uint8_t value = hexByte(line, "a pattern list terminator 64..FF (hex)");
        if (value < tune_image::patternNumberLimit) {
            failAt(line.number(), column, "expected a pattern list terminator 64..FF (hex)");
        }
        tune_.patternListEnd = value;
    } else {
        const int column = line.column();
        const uint8_t value = hexByte(line, "a riff list terminator (hex)");
        if ((value >> 4) < tune_image::riffNumberLimit &&
            (value & 15) <= tune_image::maxRiffChannel) {
            failAt(line.number(), column,
                   "expected a riff list terminator: a high digit A..F or a low digit A..F");
        }
        tune_.riffListEnd = value;
    }
    line.expectEnd();
}

void Parser::refuseBoth(const std::string& name, const std::string& other, SourceLine& line,
                        const Token& keyword) {
    const auto found = fields_.find(other);
    if (found != fields_.end()) {
        failAt(line.number(), keyword.column,
               "expected '" + other + "' or '" + name + "', not both; '" + other +
                   "' was given on line " + std::to_string(found->second.line));
    }
}

// tempo 130 bpm | tempo 130 bpm 3 rows-per-beat | tempo 52 ticks-per-second
void Parser::tempoField(SourceLine& line) {
    tempo_.given = true;
    tempo_.place = {line.number(), line.column()};
    tempo_.value = decimal(line, 100000, "a tempo: beats a minute, or ticks a second");
    const int unitColumn = line.column();
    const std::string unit = line.atEnd() ? "" : line.peek()->text;
    const char* expected = "'bpm' or 'ticks-per-second' after the tempo";
    line.word(expected);
    if (unit == "ticks-per-second") {
        if (tempo_.value < minTicksPerSecond || tempo_.value > maxTicksPerSecond) {
            failAt(tempo_.place.line, tempo_.place.column,
                   "expected a tempo of " + std::to_string(minTicksPerSecond) + ".." +
                       std::to_string(maxTicksPerSecond) + " ticks a second, got " +
                       std::to_string(tempo_.value));
        }
        return;
    }
    if (unit != "bpm")
        failAt(line.number(), unitColumn, std::string("expected ") + expected);
    tempo_.inBeats = true;
    if (line.atEnd())
        return;
    tempo_.rowsPerBeat = decimal(line, fullPatternRows, "rows a beat, 1..64");
    if (tempo_.rowsPerBeat == 0)
        failAt(line.number(), unitColumn, "expected rows a beat, 1..64");
    const int wordColumn = line.column();
    if (line.word("'rows-per-beat' after the rows a beat").text != "rows-per-beat")
        failAt(line.number(), wordColumn, "expected 'rows-per-beat' after the rows a beat");
}

// The title and the author share the header's description: its first line is the title, and a
// second line, after a line feed, the author. So neither holds a line feed of its own.
Bytes Parser::creditField(SourceLine& line, const std::string& name) {
    const int column = line.column();
    const Bytes text = string(line, "the " + name + " as a quoted string");
    for (uint8_t byte : text) {
        if (byte == 0 || byte == creditsSeparator) {
            failAt(line.number(), column,
                   "expected a " + name +
                       " without \\x00 or \\x0A (line feeds part the "
                       "title from the author)");
        }
    }
    return text;
}

void Parser::closeTune() {
    if (tempo_.given) {
        if ((tune_.flags & tune_image::flagSlowTiming) != 0) {
            failAt(tempo_.place.line, tempo_.place.column,
                   "expected no tempo with slow-timing on, which plays 18 ticks a second "
                   "whatever the tempo says");
        }
        uint32_t ticks = tempo_.value;
        if (tempo_.inBeats) {
            const uint32_t speed = tune_.flags & tune_image::flagSpeedMask;
            if (speed == 0) {
                failAt(tempo_.place.line, tempo_.place.column,
                       "expected a speed of 1..31 ticks a row for a tempo in bpm");
            }
            const TempoTicks found = ticksForBeats({tempo_.value, tempo_.rowsPerBeat, speed});
            if (!found.ticksPerSecond)
                failAt(tempo_.place.line, tempo_.place.column, "expected " + found.problem);
            ticks = *found.ticksPerSecond;
        }
        tune_.rate = rateFieldFor(ticks);
        tune_.flags = static_cast<uint8_t>(tune_.flags | tune_image::flagRateField);
    }
    if (fields_.count("title") != 0 || fields_.count("author") != 0) {
        tune_.description = title_;
        if (fields_.count("author") != 0) {
            tune_.description.push_back(creditsSeparator);
            tune_.description.insert(tune_.description.end(), author_.begin(), author_.end());
        }
    }
}

void Parser::instrumentField(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    Instrument& instrument = *instrument_;
    std::string field = name;
    if (name == "op") {
        const int column = line.column();
        const uint32_t index = decimal(line, 4, "an operator number 1..4");
        if (index == 0)
            failAt(line.number(), column, "expected an operator number 1..4");
        field = "op " + std::to_string(index);
        markFieldSeen(fields_, field, line, keyword);
        auto& op = instrument.operators[index - 1];
        const int flagsColumn = line.column();
        const auto flags = parseOperatorFlags(line.word("operator flags like T.S. or ....").text);
        if (!flags) {
            failAt(line.number(), flagsColumn,
                   "expected operator flags: four places T V S K (tremolo, vibrato, sustain, "
                   "key scale rate), '.' when off");
        }
        const uint32_t multiplier = decimal(line, 15, "a multiplier 0..15");
        const uint32_t keyScale = decimal(line, 3, "a key scale level 0..3");
        const uint32_t level = decimal(line, 63, "a level 0..63 (0 is loudest)");
        const uint32_t attack = decimal(line, 15, "an attack rate 0..15");
        const uint32_t decay = decimal(line, 15, "a decay rate 0..15");
        const uint32_t sustain = decimal(line, 15, "a sustain level 0..15");
        const uint32_t release = decimal(line, 15, "a release rate 0..15");
        const uint32_t wave = decimal(line, 255, "a waveform 0..255");
        op[0] = static_cast<uint8_t>(*flags | multiplier);
        op[1] = static_cast<uint8_t>(keyScale << 6 | level);
        op[2] = static_cast<uint8_t>(attack << 4 | decay);
        op[3] = static_cast<uint8_t>(sustain << 4 | release);
        op[4] = static_cast<uint8_t>(wave);
        line.expectEnd();
        return;
    }
    if (name != "algorithm" && name != "panning" && name != "feedback" && name != "detune" &&
        name != "riff-speed" && name != "volume" && name != "opaque") {
        failAt(line.number(), keyword.column,
               "expected an instrument field (algorithm, panning, feedback, detune, riff-speed, "
               "volume, op, opaque, riff), got '" +
                   name + "'");
    }
    markFieldSeen(fields_, field, line, keyword);
    if (name == "algorithm") {
        const uint32_t algorithm = decimal(line, 7, "an algorithm 0..7");
        instrument.voice = static_cast<uint8_t>((instrument.voice & ~7) | algorithm);
    } else if (name == "panning") {
        uint8_t values[2];
        for (uint8_t& value : values) {
            const int column = line.column();
            const auto panning =
                parsePanning(line.word("a panning: both, right, left or none").text);
            if (!panning)
                failAt(line.number(), column, "expected a panning: both, right, left or none");
            value = *panning;
        }
        instrument.voice =
            static_cast<uint8_t>((instrument.voice & 7) | values[0] << 3 | values[1] << 5);
    } else if (name == "feedback") {
        const uint32_t second = decimal(line, 15, "a feedback 0..15 for operators 1 and 2");
        const uint32_t first = decimal(line, 15, "a feedback 0..15 for operators 3 and 4");
        instrument.feedback = static_cast<uint8_t>(first << 4 | second);
    } else if (name == "detune") {
        const uint32_t detune = decimal(line, 15, "a detune 0..15");
        instrument.detune = static_cast<uint8_t>((instrument.detune & 15) | detune << 4);
    } else if (name == "riff-speed") {
        instrument.riffSpeedPlace = {line.number(), keyword.column};
        const uint32_t speed = decimal(line, 15, "a riff speed 0..15");
        instrument.detune = static_cast<uint8_t>((instrument.detune & 0xF0) | speed);
    } else if (name == "volume") {
        instrument.volume =
            static_cast<uint8_t>(decimal(line, 255, "a volume 0..255 (64 is full)"));
    } else {
        for (uint8_t& byte : instrument.opaque)
            byte = hexByte(line, "six opaque bytes (hex)");
    }
    line.expectEnd();
}

void Parser::orderEntries(SourceLine& line) {
    while (!line.atEnd()) {
        const int column = line.column();
        const Token& token = line.word("a pattern number or 'jump POSITION'");
        uint8_t entry = 0;
        if (token.text == "jump") {
            entry = static_cast<uint8_t>(tune_image::orderJumpMarker |
                                         decimal(line, 127, "a jump target position 0..127"));
        } else {
            const auto number = parseDecimal(token.text, 127);
            if (!number) {
                failAt(line.number(), column,
                       "expected a pattern number 0..127 or 'jump POSITION', got '" + token.text +
                           "'");
            }
            entry = static_cast<uint8_t>(*number);
        }
        if (tune_.orders.size() == 255) {
            failAt(line.number(), column, "expected at most 255 order entries");
        }
        tune_.orders.push_back(entry);
        tune_.orderPlaces.push_back({line.number(), column});
    }
}

void Parser::row(SourceLine& line) {
    const Token& numberToken = line.take("");
    const uint8_t number = *parseHex2(numberToken.text);
    if (number >= open_.rows) {
        failAt(line.number(), numberToken.column,
               open_.rows == fullPatternRows
                   ? std::string("expected a row number 00..3F")
                   : "expected a row number 00.." + hex2(static_cast<uint8_t>(open_.rows - 1)) +
                         ": " + open_.name + " has " + std::to_string(open_.rows) + " rows");
    }
    if (number <= open_.lastRow) {
        failAt(line.number(), numberToken.column,
               "expected a row after row " + hex2(static_cast<uint8_t>(open_.lastRow)) + " in " +
                   open_.name);
    }
    open_.lastRow = number;
    LineRecord record;
    record.line = number;
    record.place = {line.number(), numberToken.column};
    if (line.peek()->kind == TokenKind::Bar) {
        gridRow(line, record);
    } else {
        line.take("");
        listRow(line, record);
    }
    if (!record.entries.empty())
        open_.block->push_back(std::move(record));
}

// Cells are counted from 1, as channels are: a pattern's cell 3 is channel 3.
std::string Parser::cellName(int cell) const {
    switch (open_.kind) {
        case BlockKind::Pattern:
            return "channel " + std::to_string(cell) + "'s cell";
        case BlockKind::InstrumentRiff:
            return cell == 1 ? std::string("the voice's cell")
                             : "operator " + std::to_string(cell - 1) + "'s cell";
        case BlockKind::ChannelRiff:
            break;
    }
    return "the riff's cell";
}

// Cells after the last one written are empty, so a row ends where its last note does.
void Parser::gridRow(SourceLine& line, LineRecord& record) {
    const int columns = gridColumns(open_.kind);
    for (int c = 0; !line.atEnd(); ++c) {
        if (c == columns) {
            line.fail(std::string("the end of the row after ") +
                      (open_.kind == BlockKind::Pattern ? "channel 9's cell"
                       : open_.kind == BlockKind::InstrumentRiff
                           ? "the 5 cells of an instrument riff's row"
                           : "the one cell of a channel riff's row"));
        }
        line.take("");
        const int cellColumn = line.column();
        std::vector<const Token*> fields;
        while (!line.atEnd() && line.peek()->kind != TokenKind::Bar) {
            fields.push_back(&line.take(""));
        }
        if (fields.empty())
            continue;
        Entry entry = cell(line, fields, cellColumn, line.column(), cellName(c + 1));
        if (entry.isEmpty())
            continue;
        entry.column = static_cast<uint8_t>(c);
        record.entries.push_back(entry);
    }
}

void Parser::listRow(SourceLine& line, LineRecord& record) {
    for (;;) {
        const int column = line.column();
        bool open = false;
        const uint8_t value = listColumn(line, open);
        std::vector<const Token*> fields;
        while (!line.atEnd() && line.peek()->kind != TokenKind::Comma) {
            fields.push_back(&line.take(""));
        }
        Entry entry = cell(line, fields, fields.empty() ? line.column() : fields[0]->column,
                           line.column(), "an entry");
        entry.column = value;
        entry.lastBit = !open;
        entry.place = {line.number(), column};
        record.entries.push_back(entry);
        if (line.atEnd())
            break;
        line.take("");
    }
    if (open_.kind == BlockKind::ChannelRiff && record.entries.size() != 1) {
        failAt(record.place.line, record.place.column,
               "expected exactly one entry in a row of " + open_.name);
    }
}

// A list entry's column: in a pattern the channel, ch1..ch9 (ch10..ch16 for the columns past
// them, which the player reads past); in riffs, and in older pattern sources, one hex digit for
// the column itself, 0..F.
uint8_t Parser::listColumn(SourceLine& line, bool& open) {
    const int column = line.column();
    const std::string text =
        line.word(
                "an entry's channel (ch1..ch9) or column, one hex digit (with '~' in channel "
                "riffs)")
            .text;
    if (text.size() > 2 && text.compare(0, 2, channelPrefix) == 0) {
        const auto channel = parseDecimal(text.substr(2), 16);
        if (open_.kind != BlockKind::Pattern) {
            failAt(line.number(), column,
                   "expected a column, one hex digit: ch1..ch9 name a pattern's channels");
        }
        if (!channel || *channel == 0)
            failAt(line.number(), column, "expected a channel ch1..ch9 (ch10..ch16 past them)");
        return static_cast<uint8_t>(*channel - 1);
    }
    open = text.size() == 2 && text[1] == openLastBitMark;
    const int value = text.empty() ? -1 : hexDigit(text[0]);
    if (value < 0 || (text.size() != 1 && !open)) {
        failAt(line.number(), column,
               open_.kind == BlockKind::Pattern
                   ? "expected an entry's channel, ch1..ch9, or its column, one hex digit 0..F"
                   : "expected an entry's column, one hex digit 0..F");
    }
    if (open && open_.kind != BlockKind::ChannelRiff) {
        failAt(line.number(), column + 1,
               "expected no '~': only channel riff entries have a free last-entry bit");
    }
    return static_cast<uint8_t>(value);
}

Entry Parser::cell(SourceLine& line, const std::vector<const Token*>& fields, int column,
                   int emptyColumn, const std::string& name) {
    if (fields.size() != 3) {
        const int at = fields.size() > 3 ? fields[3]->column : emptyColumn;
        failAt(line.number(), fields.size() > 3 ? at : column,
               "expected " + name +
                   " as three fields: note, instrument and command (like C-4 ++ 0C30 or ... .. "
                   "....)");
    }
    for (const Token* field : fields) {
        if (field->kind != TokenKind::Word) {
            failAt(line.number(), field->column, "expected a cell field, got " + describe(*field));
        }
    }
    Entry entry;
    entry.place = {line.number(), fields[0]->column};
    entry.instrumentPlace = {line.number(), fields[1]->column};
    entry.commandPlace = {line.number(), fields[2]->column};
    const std::string& note = fields[0]->text;
    if (note != emptyNote) {
        const auto value = parseNote(note);
        if (!value) {
            failAt(line.number(), fields[0]->column,
                   "expected a note C#0 ... C-8 (like C-4 or F#3), '===' (key off), '...' or "
                   "%HH (a note byte 00..7F), got '" +
                       note + "'");
        }
        entry.hasNote = true;
        entry.note = *value;
    }
    const std::string& instrument = fields[1]->text;
    if (instrument != emptyInstrument) {
        bool reuse = false;
        std::string digits = instrument;
        if (instrument == reuseInstrument) {
            reuse = true;
            digits.clear();
        } else if (instrument.size() == 3 && instrument[0] == '+') {
            reuse = true;
            digits = instrument.substr(1);
        }
        if (!digits.empty()) {
            const auto value = parseHex2(digits);
            if (!value) {
                failAt(line.number(), fields[1]->column,
                       "expected an instrument: HH (hex), '++' (the column's last), +HH or '..', "
                       "got '" +
                           instrument + "'");
            }
            entry.hasInstrument = true;
            entry.instrument = *value;
        }
        if (reuse) {
            if (!entry.hasNote) {
                failAt(line.number(), fields[1]->column,
                       "expected a note with '+': the last-instrument mark lives in the note byte "
                       "(write %00 for a note byte without a note)");
            }
            entry.note = static_cast<uint8_t>(entry.note | tune_image::noteReuseInstrument);
        }
    }
    const std::string& command = fields[2]->text;
    if (command != emptyCommand) {
        const auto value = parseHex4(command);
        if (!value) {
            failAt(line.number(), fields[2]->column,
                   "expected a command and parameter as 4 hex digits (like 0C30) or '....', got '" +
                       command + "'");
        }
        entry.hasCommand = true;
        entry.command = static_cast<uint8_t>(*value >> 8);
        entry.parameter = static_cast<uint8_t>(*value & 0xFF);
    }
    return entry;
}

void Parser::openBlock(Block* block, BlockKind kind, const std::string& name, SourcePlace header) {
    open_ = OpenBlock();
    open_.block = block;
    open_.kind = kind;
    open_.name = name;
    open_.line = header.line;
    open_.column = header.column;
    section_ = Section::Block;
}

void Parser::closeSection() {
    if (section_ == Section::Tune)
        closeTune();
    if (section_ == Section::Instrument)
        closeInstrument();
    if (section_ == Section::Block) {
        closeBlock();
        // An instrument's riff comes last in its section; the instrument closes with it.
        if (open_.kind == BlockKind::InstrumentRiff) {
            section_ = Section::Instrument;
            closeInstrument();
        }
    }
    section_ = Section::None;
}

void Parser::closeInstrument() {
    if (instrument_->algorithm() == tune_image::noVoiceAlgorithm) {
        for (const char* name :
             {"feedback", "detune", "riff-speed", "volume", "op 1", "op 2", "op 3", "op 4"}) {
            const auto found = fields_.find(name);
            if (found != fields_.end()) {
                failAt(found->second.line, found->second.column,
                       "expected only panning and opaque bytes for an algorithm 7 instrument, "
                       "got '" +
                           std::string(name) + "'");
            }
        }
    } else {
        const auto found = fields_.find("opaque");
        if (found != fields_.end()) {
            failAt(found->second.line, found->second.column,
                   "expected algorithm 7 for opaque bytes; algorithms 0..6 have operators");
        }
    }
    fields_.clear();
}

void Parser::closeBlock() {
    if (open_.rows < fullPatternRows)
        endPatternAfter(*open_.block, open_.rows, open_.rowsPlace);
    if (open_.block->empty()) {
        failAt(open_.line, open_.column,
               "expected at least one entry in " + open_.name + " (a block is never empty)");
    }
    if (encodeBlock(*open_.block, open_.kind).size() > tune_image::maxBlockLength) {
        failAt(open_.line, open_.column,
               "expected " + open_.name + " to encode to at most 32767 bytes");
    }
}

uint32_t Parser::decimal(SourceLine& line, uint32_t limit, const std::string& what) {
    const int column = line.column();
    const Token& token = line.word(what);
    const auto value = parseDecimal(token.text, limit);
    if (!value)
        failAt(line.number(), column, "expected " + what + ", got '" + token.text + "'");
    return *value;
}

uint8_t Parser::hexByte(SourceLine& line, const std::string& what) {
    const int column = line.column();
    const Token& token = line.word(what);
    const auto value = parseHex2(token.text);
    if (!value)
        failAt(line.number(), column, "expected " + what + ", got '" + token.text + "'");
    return *value;
}

bool Parser::onOff(SourceLine& line) {
    const int column = line.column();
    const std::string& text = line.word("'on' or 'off'").text;
    if (text != "on" && text != "off") {
        failAt(line.number(), column, "expected 'on' or 'off', got '" + text + "'");
    }
    return text == "on";
}

Bytes Parser::string(SourceLine& line, const std::string& what) {
    if (line.atEnd() || line.peek()->kind != TokenKind::String)
        line.fail(what);
    const std::string& text = line.take(what).text;
    return Bytes(text.begin(), text.end());
}

}  // namespace

ParsedSource parseSource(const std::string& text) {
    ParsedSource result;
    try {
        Parser parser;
        result.tune = parser.run(text);
        result.ok = true;
    } catch (const SourceFailure& failure) {
        result.error = failure.error;
    }
    return result;
}

}  // namespace authoring
