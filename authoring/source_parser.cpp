/*
 * Reads tune source text into a TuneModel, or stops at the first fault and gives its place.
 * Parser::run cuts the text into lines and tokens, and parseLine hands a line to a row reader, a
 * section header or a field reader, depending on the section that is open. Field readers write
 * into the model at once, except for what depends on other fields: tempo, title and author wait
 * for closeTune, and the checks against the algorithm for closeInstrument. So closeSection must
 * run before a new section starts, and once more at the end of the text.
 */
#include "authoring/source_parser.h"

#include <map>
#include <optional>
#include <vector>

#include "authoring/image_codec.h"
#include "authoring/pattern_length.h"
#include "authoring/source_echo.h"
#include "authoring/source_lines.h"
#include "authoring/source_syntax.h"
#include "authoring/source_tokens.h"
#include "authoring/tune_tempo.h"
#include "player/tune_image.h"

namespace authoring {

namespace {

using namespace syntax;

// What the lines after a header belong to. Patterns, channel riffs and an instrument's own riff
// are all Block; open_.kind tells them apart.
enum class Section { None, Tune, Instrument, Order, Block };

// Reads one source and is then used up: run does not reset what an earlier text left behind, so
// parseSource makes a new Parser for its text.
class Parser {
  public:
    // False at the first fault, which fault() then holds.
    [[nodiscard]] bool run(const std::string& text);
    // Whole only after run gave true; after a fault it holds what was read up to there.
    const TuneModel& tune() const { return tune_; }
    const Refusal& fault() const { return fault_.error(); }

  private:
    // Where a field's name stood. The line goes into the message about a repeated field, and both
    // numbers into the faults that closeInstrument finds later.
    struct FieldSeen {
        int line;
        int column;
    };

    struct OpenBlock {
        // Points into tune_, which owns the block. Adding to the same vector could move it, so
        // this block is closed before the next one is added.
        Block* block = nullptr;
        BlockKind kind = BlockKind::Pattern;
        std::string name;  // for messages: "pattern 3"
        int line = 0;      // of the block's header
        int column = 0;
        // One below row 00, so that the first row passes the check for rising numbers.
        int lastRow = -1;
        // Stays at 64 for riffs, which have no length of their own; patternSection changes it for
        // patterns.
        uint8_t rows = fullPatternRows;
        SourcePlace rowsPlace;  // where a shorter length was written
    };

    // A tempo waits for the tune section's end, where the speed it depends on is known.
    struct TempoField {
        // Set by tempoField; without it closeTune leaves the rate alone.
        bool given = false;
        bool inBeats = false;
        uint32_t value = 0;  // beats a minute, or ticks a second
        // What a tempo in bpm counts with when the source names no rows a beat.
        uint32_t rowsPerBeat = 4;
        SourcePlace place;
    };

    // Every reader below gives back false at a fault, which it has recorded in fault_; its
    // caller gives back false at once.
    [[nodiscard]] bool parseLine(SourceLine& line);
    [[nodiscard]] bool startSection(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool tuneSection(SourceLine& line);
    [[nodiscard]] bool instrumentSection(SourceLine& line);
    [[nodiscard]] bool patternSection(SourceLine& line, SourcePlace header);
    [[nodiscard]] bool patternLength(SourceLine& line, uint8_t& rows, SourcePlace& rowsPlace);
    [[nodiscard]] bool channelRiffSection(SourceLine& line, SourcePlace header);

    // A field's reader, given the line after the field's name.
    using FieldReader = bool (Parser::*)(SourceLine& line, const Token& keyword);
    // Null for a name that is no field of the section, which the caller turns into a fault.
    static const FieldReader* tuneFieldReader(const std::string& name);
    static const FieldReader* instrumentFieldReader(const std::string& name);
    [[nodiscard]] bool tuneField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool refuseOtherSpelling(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool signatureField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool speedField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool rateField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool slowTimingField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool flagBit7Field(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool descriptionField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool patternListEndField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool riffListEndField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool tempoField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool beatField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool creditField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool algorithmField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool panningField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool feedbackField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool detuneField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool riffSpeedField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool volumeField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool opaqueField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool refuseBoth(const std::string& name, const std::string& other,
                                  SourceLine& line, const Token& keyword);
    [[nodiscard]] bool closeTune();
    [[nodiscard]] bool instrumentField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool operatorField(SourceLine& line, const Token& keyword);
    [[nodiscard]] bool orderEntries(SourceLine& line);
    [[nodiscard]] bool row(SourceLine& line);
    [[nodiscard]] bool gridRow(SourceLine& line, LineRecord& record);
    [[nodiscard]] bool listRow(SourceLine& line, LineRecord& record);
    [[nodiscard]] bool listColumn(SourceLine& line, uint8_t& value, bool& open);
    std::string cellName(int cell) const;
    [[nodiscard]] bool cell(SourceLine& line, const std::vector<const Token*>& fields, int column,
                            const std::string& name, Entry& entry);
    void openBlock(Block* block, BlockKind kind, const std::string& name, SourcePlace header);
    [[nodiscard]] bool closeSection();
    [[nodiscard]] bool closeInstrument();
    [[nodiscard]] bool closeBlock();
    [[nodiscard]] bool markFieldSeen(const std::map<std::string, FieldSeen>& seen,
                                     const std::string& name, SourceLine& line,
                                     const Token& keyword);

    // The value readers write their output only when the token is good. `what` names the wanted
    // value in the message.
    [[nodiscard]] bool decimal(SourceLine& line, uint32_t limit, const std::string& what,
                               uint32_t& value);
    [[nodiscard]] bool hexByte(SourceLine& line, const std::string& what, uint8_t& value);
    [[nodiscard]] bool onOff(SourceLine& line, bool& on);
    [[nodiscard]] bool string(SourceLine& line, const std::string& what, Bytes& text);

    FirstFault fault_;
    TuneModel tune_;
    Section section_ = Section::None;
    bool tuneSeen_ = false;
    bool sectionSeen_ = false;
    std::map<std::string, FieldSeen> fields_;  // of the open tune section or instrument
    // The last of tune_.instruments, for the field readers and closeInstrument. Null until the
    // first instrument header, and set again at each one, as the vector may move its elements when
    // it grows.
    Instrument* instrument_ = nullptr;
    FieldSeen instrumentHeader_{0, 0};
    OpenBlock open_;
    TempoField tempo_;
    // Title and author are kept apart until closeTune, since the two fields may come in either
    // order but are joined title first.
    Bytes title_;
    Bytes author_;
};

bool Parser::run(const std::string& text) {
    // What a source that leaves these fields out gets: a signature of spaces and, in the flags, a
    // speed of 6 ticks a row with bit 7 clear.
    tune_.signature.fill(' ');
    tune_.flags = 6;
    SourceLines lines(text);
    std::string content;
    while (lines.next(content)) {
        std::vector<Token> tokens;
        if (!tokenize(content, lines.number(), tokens, fault_))
            return false;
        // The third argument is the column just past the line's last byte: 13 for a line of 12
        // bytes.
        SourceLine line(std::move(tokens), lines.number(), static_cast<int>(content.size()) + 1,
                        fault_);
        // Lines without tokens are skipped here, which lets parseLine use its first token without
        // a check for null.
        if (!line.atEnd() && !parseLine(line))
            return false;
    }
    // An empty file, or one of comments, is no tune; built, it would be an image with nothing to
    // play, which the players refuse. Refused here, every command that builds says the same.
    if (!sectionSeen_) {
        return fault_.record(1, 1,
                             "expected a section keyword (tune, instrument, order, pattern or "
                             "riff), got a source with no section");
    }
    // No header follows the last section, so it is closed here. Otherwise a tempo in a final tune
    // section would not reach the rate, and a short pattern at the end would lack its ending jump.
    return closeSection();
}

// Sorts a line by its start, in this order: a row, a section header, an instrument's riff, and
// last a field of the open section. A row begins with a word just as a keyword line does, and is
// told from it by the two hex digits with a bar or colon after them.
bool Parser::parseLine(SourceLine& line) {
    const Token* first = line.peek();
    const Token* second = line.peek(1);
    if (first->kind == TokenKind::Word && parseHex2(first->text) && second != nullptr &&
        (second->kind == TokenKind::Bar || second->kind == TokenKind::Colon)) {
        // Rows need an open block. In the other sections open_ may still describe a block that was
        // closed earlier, so it must not be used.
        if (section_ != Section::Block) {
            return line.fail(
                "a section keyword (tune, instrument, order, pattern or riff) before rows");
        }
        return row(line);
    }
    const Token* keyword =
        line.word("a section keyword (tune, instrument, order, pattern or riff), a field or a row");
    if (keyword == nullptr)
        return false;
    const std::string& name = keyword->text;
    // The keyword is already taken, so anything left on the line belongs to a channel riff's
    // header; 'riff' alone is the riff of the open instrument.
    const bool channelRiffHeader = name == "riff" && !line.atEnd();
    if (name == "tune" || name == "instrument" || name == "order" || name == "pattern" ||
        channelRiffHeader) {
        // The old section is closed first, because adding to a vector of tune_ may move the
        // element that instrument_ or open_.block points at. A fault found in closing is about the
        // old section, and keeps the new one from starting.
        return closeSection() && startSection(line, *keyword);
    }
    if (name == "riff") {
        // This also refuses a second riff in one instrument: the first one has turned the section
        // into a Block.
        if (section_ != Section::Instrument) {
            return line.failAt(
                keyword->column,
                "expected 'riff NUMBER channel CHANNEL', or 'riff' alone inside an instrument");
        }
        // Closing the instrument checks its fields against its algorithm and empties fields_. When
        // the riff ends, closeSection runs closeInstrument again, which then finds no fields to
        // refuse.
        if (!closeSection())
            return false;
        instrument_->hasRiff = true;
        instrument_->riffPlace = {line.number(), keyword->column};
        openBlock(&instrument_->riff, BlockKind::InstrumentRiff,
                  "the riff of instrument " + hex2(instrument_->number),
                  {line.number(), keyword->column});
        section_ = Section::Block;
        return true;
    }
    switch (section_) {
        case Section::Tune:
            return tuneField(line, *keyword);
        case Section::Instrument:
            return instrumentField(line, *keyword);
        case Section::Block:
            return line.failAt(keyword->column,
                               "expected a row (2 hex digits, then '|' or ':') in " + open_.name +
                                   ", got " + echoWord(name));
        // Order entries stand on the line of their header, so an open order section has no further
        // lines to read, and before the first header there is nothing to read into.
        case Section::None:
        case Section::Order:
            break;
    }
    return line.failAt(keyword->column,
                       "expected a section keyword (tune, instrument, order, pattern or riff), "
                       "got " +
                           echoWord(name));
}

bool Parser::startSection(SourceLine& line, const Token& keywordToken) {
    const std::string& keyword = keywordToken.text;
    const SourcePlace header{line.number(), keywordToken.column};
    sectionSeen_ = true;
    if (keyword == "tune")
        return tuneSection(line);
    if (keyword == "instrument")
        return instrumentSection(line);
    // Order sections may be repeated: the entries of a later one are added after those of the
    // earlier ones.
    if (keyword == "order") {
        section_ = Section::Order;
        return orderEntries(line);
    }
    if (keyword == "pattern")
        return patternSection(line, header);
    // What remains is 'riff' with more on its line, the last of the headers that parseLine lets
    // through.
    return channelRiffSection(line, header);
}

bool Parser::tuneSection(SourceLine& line) {
    // tempo_, title_ and author_ are not reset for a new section, so they count on this one coming
    // once.
    if (tuneSeen_)
        return line.fail("the end of the line; the tune section is given only once");
    if (!line.expectEnd())
        return false;
    tuneSeen_ = true;
    section_ = Section::Tune;
    fields_.clear();
    return true;
}

// The number is two hex digits, unlike the decimal numbers of patterns and riffs. A number may
// come again: the new record is added without a look at the earlier ones.
bool Parser::instrumentSection(SourceLine& line) {
    const int column = line.column();
    const Token* numberToken = line.word("an instrument number 01..7F");
    if (numberToken == nullptr)
        return false;
    const auto number = parseHex2(numberToken->text);
    if (!number || *number < 1 || *number > tune_image::maxInstrumentNumber)
        return line.failAt(column, "expected an instrument number 01..7F (hex)");
    Bytes name;
    if (!string(line, "the instrument's name as a quoted string", name) || !line.expectEnd())
        return false;
    // A header with no fields after it is accepted; the record then keeps the values that
    // Instrument starts with.
    tune_.instruments.emplace_back();
    instrument_ = &tune_.instruments.back();
    instrument_->number = *number;
    instrument_->name = name;
    instrument_->place = {line.number(), column};
    instrumentHeader_ = {line.number(), column};
    section_ = Section::Instrument;
    // Repeats are refused within one section, so the next instrument may give the same fields
    // again.
    fields_.clear();
    return true;
}

bool Parser::patternSection(SourceLine& line, SourcePlace header) {
    uint32_t number = 0;
    if (!decimal(line, 99, "a pattern number 0..99", number))
        return false;
    uint8_t rows = fullPatternRows;
    SourcePlace rowsPlace;
    // Without 'rows' the pattern keeps the full length set above.
    if (!line.atEnd() && !patternLength(line, rows, rowsPlace))
        return false;
    if (!line.expectEnd())
        return false;
    tune_.patterns.push_back({static_cast<uint8_t>(number), {}, header});
    openBlock(&tune_.patterns.back().block, BlockKind::Pattern, "pattern " + std::to_string(number),
              header);
    // openBlock starts from a fresh OpenBlock, so the length has to be set after it, or it would
    // be back at 64.
    open_.rows = rows;
    open_.rowsPlace = rowsPlace;
    section_ = Section::Block;
    return true;
}

// "rows N" after a pattern's number: a pattern shorter than the full 64 rows.
bool Parser::patternLength(SourceLine& line, uint8_t& rows, SourcePlace& rowsPlace) {
    const int rowsWordColumn = line.column();
    const char* expected = "'rows' and the pattern's length, or the end of the line";
    const Token* rowsWord = line.word(expected);
    if (rowsWord == nullptr)
        return false;
    if (rowsWord->text != "rows")
        return line.failAt(rowsWordColumn, std::string("expected ") + expected);
    rowsPlace = {line.number(), line.column()};
    uint32_t length = 0;
    // The limit bounds the number from above, so 0 gets through here and needs the check that
    // follows.
    if (!decimal(line, fullPatternRows, "a length of 1..64 rows", length))
        return false;
    if (length == 0)
        return line.failAt(rowsPlace.column, "expected a length of 1..64 rows");
    rows = static_cast<uint8_t>(length);
    return true;
}

bool Parser::channelRiffSection(SourceLine& line, SourcePlace header) {
    uint32_t number = 0;
    if (!decimal(line, 9, "a riff number 0..9", number))
        return false;
    const int channelWordColumn = line.column();
    const Token* channelWord = line.word("'channel' after the riff number");
    if (channelWord == nullptr)
        return false;
    if (channelWord->text != "channel")
        return line.failAt(channelWordColumn, "expected 'channel' after the riff number");
    const int channelColumn = line.column();
    uint32_t channel = 0;
    if (!decimal(line, 9, "a riff channel 1..9", channel))
        return false;
    if (channel == 0)
        return line.failAt(channelColumn, "expected a riff channel 1..9, got '0'");
    if (!line.expectEnd())
        return false;
    // The identity byte has the riff's number in its high four bits and the channel in the low
    // four: riff 2 of channel 5 is 2 << 4 | 5, or 25 hex. Both are at most 9, so neither runs into
    // the other.
    tune_.riffs.push_back({static_cast<uint8_t>(number << 4 | channel), {}, header});
    openBlock(&tune_.riffs.back().block, BlockKind::ChannelRiff,
              "riff " + std::to_string(number) + " of channel " + std::to_string(channel), header);
    section_ = Section::Block;
    return true;
}

// Looks the name up in `seen` but records it in fields_, which is also what the callers pass. The
// record serves refuseBoth, closeTune and closeInstrument too, which ask later whether a field was
// given and where.
bool Parser::markFieldSeen(const std::map<std::string, FieldSeen>& seen, const std::string& name,
                           SourceLine& line, const Token& keyword) {
    const auto found = seen.find(name);
    if (found != seen.end()) {
        return line.failAt(keyword.column, "expected each field once; '" + name +
                                               "' was given on line " +
                                               std::to_string(found->second.line));
    }
    fields_[name] = {line.number(), keyword.column};
    return true;
}

// The tune section's fields, each read by its own reader after its name.
const Parser::FieldReader* Parser::tuneFieldReader(const std::string& name) {
    // Built at the first call and not changed afterwards, so the pointers handed out stay good.
    // title and author share one reader, which tells them apart by the keyword.
    static const std::map<std::string, FieldReader> readers = {
        {"signature", &Parser::signatureField},
        {"title", &Parser::creditField},
        {"author", &Parser::creditField},
        {"speed", &Parser::speedField},
        {"tempo", &Parser::tempoField},
        {"beat", &Parser::beatField},
        {"rate", &Parser::rateField},
        {"slow-timing", &Parser::slowTimingField},
        {"description", &Parser::descriptionField},
        {"flag-bit-7", &Parser::flagBit7Field},
        {"pattern-list-end", &Parser::patternListEndField},
        {"riff-list-end", &Parser::riffListEndField},
    };
    const auto found = readers.find(name);
    return found != readers.end() ? &found->second : nullptr;
}

bool Parser::tuneField(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    const FieldReader* reader = tuneFieldReader(name);
    if (reader == nullptr) {
        return line.failAt(keyword.column,
                           "expected a tune field (signature, title, author, speed, tempo, beat, "
                           "rate, "
                           "slow-timing, description, flag-bit-7, pattern-list-end, "
                           "riff-list-end), got " +
                               echoWord(name));
    }
    if (!markFieldSeen(fields_, name, line, keyword) || !refuseOtherSpelling(line, keyword))
        return false;
    // A reader takes its own values and stops; whatever is left on the line is refused here, for
    // the tune fields in one place.
    return (this->*(*reader))(line, keyword) && line.expectEnd();
}

// Two spellings of one header byte, or of one text (title and author or a description): the
// source gives one of them.
bool Parser::refuseOtherSpelling(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    // Both end in tune_.rate and its flag. rateField writes them at once and closeTune writes them
    // for a tempo, so without this check the tempo would win in silence, whichever came first.
    if (name == "rate" || name == "tempo")
        return refuseBoth(name, name == "rate" ? "tempo" : "rate", line, keyword);
    // closeTune puts the title and author in the description's place, so a description given
    // beside them would be lost.
    if (name == "description")
        return refuseBoth(name, "title", line, keyword) &&
               refuseBoth(name, "author", line, keyword);
    if (name == "title" || name == "author")
        return refuseBoth(name, "description", line, keyword);
    return true;
}

bool Parser::signatureField(SourceLine& line, const Token&) {
    const int column = line.column();
    Bytes text;
    if (!string(line, "the signature as a quoted string", text))
        return false;
    // Exactly 16 bytes still fit. A shorter text is padded below: 3 bytes are followed by 13
    // spaces.
    if (text.size() > tune_.signature.size()) {
        return line.failAt(
            column, "expected a signature of at most 16 bytes, got " + std::to_string(text.size()));
    }
    tune_.signature.fill(' ');
    std::copy(text.begin(), text.end(), tune_.signature.begin());
    return true;
}

bool Parser::speedField(SourceLine& line, const Token&) {
    uint32_t speed = 0;
    if (!decimal(line, 31, "a speed 0..31 (ticks per row)", speed))
        return false;
    // The old speed is cleared before the new one goes in. Without that the default would mix with
    // it: 6 | 8 is 14, not 8.
    tune_.flags = static_cast<uint8_t>((tune_.flags & ~tune_image::flagSpeedMask) | speed);
    return true;
}

bool Parser::rateField(SourceLine& line, const Token&) {
    // Looked at without being taken, so that decimal still finds the token when it is not 'none'.
    const Token* value = line.peek();
    if (value != nullptr && value->kind == TokenKind::Word && value->text == "none") {
        line.next();
        // 'none' drops the flag and leaves the number in tune_.rate as it was. A rate of 0 is
        // something else: it sets the flag.
        tune_.flags = static_cast<uint8_t>(tune_.flags & ~tune_image::flagRateField);
        return true;
    }
    uint32_t rate = 0;
    if (!decimal(line, 65535, "a rate field 0..65535 or 'none'", rate))
        return false;
    tune_.rate = static_cast<uint16_t>(rate);
    tune_.flags = static_cast<uint8_t>(tune_.flags | tune_image::flagRateField);
    return true;
}

bool Parser::slowTimingField(SourceLine& line, const Token&) {
    bool on = false;
    if (!onOff(line, on))
        return false;
    // Whether a tempo is given as well is checked in closeTune, since either field may come first.
    tune_.flags = static_cast<uint8_t>(on ? tune_.flags | tune_image::flagSlowTiming
                                          : tune_.flags & ~tune_image::flagSlowTiming);
    return true;
}

bool Parser::flagBit7Field(SourceLine& line, const Token&) {
    bool on = false;
    if (!onOff(line, on))
        return false;
    tune_.flags = static_cast<uint8_t>(on ? tune_.flags | 0x80 : tune_.flags & 0x7F);
    return true;
}

bool Parser::descriptionField(SourceLine& line, const Token&) {
    const int column = line.column();
    // The text goes straight into the model and is scanned there. A fault ends the parse, and
    // parseSource then does not hand the model out.
    if (!string(line, "the description as a quoted string", tune_.description))
        return false;
    for (uint8_t byte : tune_.description) {
        if (byte == 0)
            return line.failAt(column, "expected a description without \\x00 (the 0 byte ends it)");
    }
    return true;
}

bool Parser::patternListEndField(SourceLine& line, const Token&) {
    const int column = line.column();
    uint8_t value = 0;
    if (!hexByte(line, "a pattern list terminator 64..FF (hex)", value))
        return false;
    // A terminator must not be a number that a pattern can have. Patterns stop at 99, so 100,
    // which is 64 hex, is the lowest value left for it.
    if (value < tune_image::patternNumberLimit)
        return line.failAt(column, "expected a pattern list terminator 64..FF (hex)");
    tune_.patternListEnd = value;
    return true;
}

bool Parser::riffListEndField(SourceLine& line, const Token&) {
    const int column = line.column();
    uint8_t value = 0;
    if (!hexByte(line, "a riff list terminator (hex)", value))
        return false;
    // The byte is split like a riff's identity, and one that reads as a number and a channel is
    // refused: 25 would be riff 2 of channel 5, while A5 and 2F name no riff. A low digit of 0
    // passes as a channel in this test, so 20 is refused as well.
    if ((value >> 4) < tune_image::riffNumberLimit && (value & 15) <= tune_image::maxRiffChannel) {
        return line.failAt(
            column, "expected a riff list terminator: a high digit A..F or a low digit A..F");
    }
    tune_.riffListEnd = value;
    return true;
}

// Called for the field being read, with the other one's name. It works in either order: the fault
// points at the later field and names the line of the earlier one.
bool Parser::refuseBoth(const std::string& name, const std::string& other, SourceLine& line,
                        const Token& keyword) {
    const auto found = fields_.find(other);
    if (found != fields_.end()) {
        return line.failAt(keyword.column, "expected '" + other + "' or '" + name +
                                               "', not both; '" + other + "' was given on line " +
                                               std::to_string(found->second.line));
    }
    return true;
}

// tempo 130 bpm | tempo 130 bpm 3 rows-per-beat | tempo 52 ticks-per-second
bool Parser::tempoField(SourceLine& line, const Token&) {
    // The conversion waits for closeTune; here the number, its unit and its place are noted.
    tempo_.given = true;
    tempo_.place = {line.number(), line.column()};
    if (!decimal(line, 100000, "a tempo: beats a minute, or ticks a second", tempo_.value))
        return false;
    const int unitColumn = line.column();
    const char* expected = "'bpm' or 'ticks-per-second' after the tempo";
    const Token* unitToken = line.word(expected);
    if (unitToken == nullptr)
        return false;
    const std::string& unit = unitToken->text;
    if (unit == "ticks-per-second") {
        // The number comes before its unit, so its range can be checked only now, and the fault
        // points back at the number. A tempo in beats is passed on unchecked, and ticksForBeats
        // may still refuse it in closeTune.
        if (tempo_.value < minTicksPerSecond || tempo_.value > maxTicksPerSecond) {
            return fault_.record(tempo_.place.line, tempo_.place.column,
                                 "expected a tempo of " + std::to_string(minTicksPerSecond) + ".." +
                                     std::to_string(maxTicksPerSecond) + " ticks a second, got " +
                                     std::to_string(tempo_.value));
        }
        return true;
    }
    if (unit != "bpm")
        return line.failAt(unitColumn, std::string("expected ") + expected);
    tempo_.inBeats = true;
    // '130 bpm' alone keeps the 4 rows a beat that TempoField starts with.
    if (line.atEnd())
        return true;
    if (!decimal(line, fullPatternRows, "rows a beat, 1..64", tempo_.rowsPerBeat))
        return false;
    if (tempo_.rowsPerBeat == 0)
        return line.failAt(unitColumn, "expected rows a beat, 1..64");
    const int wordColumn = line.column();
    const Token* word = line.word("'rows-per-beat' after the rows a beat");
    if (word == nullptr)
        return false;
    if (word->text != "rows-per-beat")
        return line.failAt(wordColumn, "expected 'rows-per-beat' after the rows a beat");
    return true;
}

// beat 4: rows a beat, which the views mark; the image does not hold it.
bool Parser::beatField(SourceLine& line, const Token&) {
    const int column = line.column();
    uint32_t rows = 0;
    if (!decimal(line, fullPatternRows, "rows a beat, 1..64", rows))
        return false;
    if (rows == 0)
        return line.failAt(column, "expected rows a beat, 1..64, got 0");
    // closeTune leaves this value alone even when the tempo counts in other rows a beat.
    tune_.beatRows = static_cast<uint8_t>(rows);
    return true;
}

// The title and the author share the header's description: its first line is the title, and a
// second line, after a line feed, the author. So neither holds a line feed of its own.
bool Parser::creditField(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    // A reference, so that the text lands in the member that matches the keyword.
    Bytes& text = name == "title" ? title_ : author_;
    const int column = line.column();
    if (!string(line, "the " + name + " as a quoted string", text))
        return false;
    // A separator inside a title would start a second line there, and the rest of the title would
    // read as the author.
    for (uint8_t byte : text) {
        if (byte == 0 || byte == creditsSeparator) {
            return line.failAt(column, "expected a " + name +
                                           " without \\x00 or \\x0A (line feeds part the "
                                           "title from the author)");
        }
    }
    return true;
}

// Works out what depends on several fields once the section is complete, so that their order in
// the source makes no difference. A source without a tune section does not come here, and keeps
// the defaults set in run.
bool Parser::closeTune() {
    if (tempo_.given) {
        const SourcePlace at = tempo_.place;
        if ((tune_.flags & tune_image::flagSlowTiming) != 0) {
            return fault_.record(at.line, at.column,
                                 "expected no tempo with slow-timing on, which plays 18 ticks a "
                                 "second whatever the tempo says");
        }
        uint32_t ticks = tempo_.value;
        if (tempo_.inBeats) {
            // The flags hold the default of 6 when the source gave no speed, so a 0 found here was
            // written as such. With no ticks in a row, beats cannot be turned into ticks.
            const uint32_t speed = tune_.flags & tune_image::flagSpeedMask;
            if (speed == 0) {
                return fault_.record(at.line, at.column,
                                     "expected a speed of 1..31 ticks a row for a tempo in bpm");
            }
            // The three numbers multiply: 130 beats a minute, of 4 rows, of 6 ticks, are 3120
            // ticks a minute, or 52 a second.
            const TempoTicks found = ticksForBeats({tempo_.value, tempo_.rowsPerBeat, speed});
            if (!found.ticksPerSecond)
                return fault_.record(at.line, at.column, "expected " + found.refusal.reason);
            ticks = *found.ticksPerSecond;
            // A beat field of its own goes first; without one, the beat to mark is the one the
            // tempo counts in.
            if (fields_.count("beat") == 0) {
                tune_.beatRows = static_cast<uint8_t>(tempo_.rowsPerBeat);
            }
        }
        tune_.rate = rateFieldFor(ticks);
        tune_.flags = static_cast<uint8_t>(tune_.flags | tune_image::flagRateField);
    }
    if (fields_.count("title") != 0 || fields_.count("author") != 0) {
        // An author without a title still gets the separator in front, after an empty first line,
        // so that it stays on the second. Title Dawn and author Ann give Dawn, a line feed and
        // Ann.
        tune_.description = title_;
        if (fields_.count("author") != 0) {
            tune_.description.push_back(creditsSeparator);
            tune_.description.insert(tune_.description.end(), author_.begin(), author_.end());
        }
    }
    return true;
}

// 'op' is read outside the table of readers because it may come four times in one instrument. Its
// key in fields_ carries the number, 'op 1' to 'op 4', so the same operator given twice is refused
// and different ones are not. closeInstrument looks up the same keys.
bool Parser::operatorField(SourceLine& line, const Token& keyword) {
    const int column = line.column();
    uint32_t index = 0;
    if (!decimal(line, 4, "an operator number 1..4", index))
        return false;
    if (index == 0)
        return line.failAt(column, "expected an operator number 1..4");
    if (!markFieldSeen(fields_, "op " + std::to_string(index), line, keyword))
        return false;
    const int flagsColumn = line.column();
    const Token* flagsToken = line.word("operator flags like T.S. or ....");
    if (flagsToken == nullptr)
        return false;
    const auto flags = parseOperatorFlags(flagsToken->text);
    if (!flags) {
        return line.failAt(flagsColumn,
                           "expected operator flags: four places T V S K (tremolo, vibrato, "
                           "sustain, key scale rate), '.' when off");
    }
    uint32_t multiplier = 0, keyScale = 0, level = 0, attack = 0, decay = 0, sustain = 0,
             release = 0, wave = 0;
    // The chain reads the eight numbers in the order they stand on the line and stops at the first
    // bad one. The limits fit the bits that the values get below, so that no value spills into its
    // neighbour.
    if (!decimal(line, 15, "a multiplier 0..15", multiplier) ||
        !decimal(line, 3, "a key scale level 0..3", keyScale) ||
        !decimal(line, 63, "a level 0..63 (0 is loudest)", level) ||
        !decimal(line, 15, "an attack rate 0..15", attack) ||
        !decimal(line, 15, "a decay rate 0..15", decay) ||
        !decimal(line, 15, "a sustain level 0..15", sustain) ||
        !decimal(line, 15, "a release rate 0..15", release) ||
        !decimal(line, 255, "a waveform 0..255", wave)) {
        return false;
    }
    // Operators count from 1 in the source and from 0 in the array; the check for 0 above keeps
    // this index from wrapping around.
    auto& op = instrument_->operators[index - 1];
    op[0] = static_cast<uint8_t>(*flags | multiplier);
    // Two bits of key scale level stand above six of level: 1 and 20 make 64 + 20 = 84, or 54 hex.
    // The level is stored as written, with 0 the loudest.
    op[1] = static_cast<uint8_t>(keyScale << 6 | level);
    // Four bits each, here and in the next byte: attack 15 and decay 4 make F4 hex.
    op[2] = static_cast<uint8_t>(attack << 4 | decay);
    op[3] = static_cast<uint8_t>(sustain << 4 | release);
    op[4] = static_cast<uint8_t>(wave);
    return line.expectEnd();
}

const Parser::FieldReader* Parser::instrumentFieldReader(const std::string& name) {
    // 'op' and 'riff' are not in the table: instrumentField takes the first before it looks here,
    // and parseLine the second.
    static const std::map<std::string, FieldReader> readers = {
        {"algorithm", &Parser::algorithmField},  {"panning", &Parser::panningField},
        {"feedback", &Parser::feedbackField},    {"detune", &Parser::detuneField},
        {"riff-speed", &Parser::riffSpeedField}, {"volume", &Parser::volumeField},
        {"opaque", &Parser::opaqueField},
    };
    const auto found = readers.find(name);
    return found != readers.end() ? &found->second : nullptr;
}

bool Parser::instrumentField(SourceLine& line, const Token& keyword) {
    const std::string& name = keyword.text;
    if (name == "op")
        return operatorField(line, keyword);
    const FieldReader* reader = instrumentFieldReader(name);
    if (reader == nullptr) {
        return line.failAt(keyword.column,
                           "expected an instrument field (algorithm, panning, feedback, detune, "
                           "riff-speed, volume, op, opaque, riff), got " +
                               echoWord(name));
    }
    if (!markFieldSeen(fields_, name, line, keyword))
        return false;
    return (this->*(*reader))(line, keyword) && line.expectEnd();
}

bool Parser::algorithmField(SourceLine& line, const Token&) {
    uint32_t algorithm = 0;
    if (!decimal(line, 7, "an algorithm 0..7", algorithm))
        return false;
    // The voice byte has the algorithm in bits 0..2 and the two pannings above it. This reader and
    // panningField keep each other's bits, so the fields may come in either order.
    instrument_->voice = static_cast<uint8_t>((instrument_->voice & ~7) | algorithm);
    return true;
}

bool Parser::panningField(SourceLine& line, const Token&) {
    uint8_t values[2];
    // Both pannings have to be written, even when they are the same.
    for (uint8_t& value : values) {
        const int column = line.column();
        const Token* word = line.word("a panning: both, right, left or none");
        if (word == nullptr)
            return false;
        const auto panning = parsePanning(word->text);
        if (!panning)
            return line.failAt(column, "expected a panning: both, right, left or none");
        value = *panning;
    }
    // The first word goes in from bit 3 and the second from bit 5; the mask keeps the algorithm.
    instrument_->voice =
        static_cast<uint8_t>((instrument_->voice & 7) | values[0] << 3 | values[1] << 5);
    return true;
}

bool Parser::feedbackField(SourceLine& line, const Token&) {
    uint32_t second = 0, first = 0;
    if (!decimal(line, 15, "a feedback 0..15 for operators 1 and 2", second) ||
        !decimal(line, 15, "a feedback 0..15 for operators 3 and 4", first)) {
        return false;
    }
    // The value for operators 1 and 2 is written first but goes into the low four bits: 'feedback
    // 3 5' makes 53 hex.
    instrument_->feedback = static_cast<uint8_t>(first << 4 | second);
    return true;
}

bool Parser::detuneField(SourceLine& line, const Token&) {
    uint32_t detune = 0;
    if (!decimal(line, 15, "a detune 0..15", detune))
        return false;
    // Detune and riff speed share this byte, in the high and the low four bits, and their readers
    // keep each other's half: detune 2 and riff speed 6 make 26 hex.
    instrument_->detune = static_cast<uint8_t>((instrument_->detune & 15) | detune << 4);
    return true;
}

bool Parser::riffSpeedField(SourceLine& line, const Token& keyword) {
    instrument_->riffSpeedPlace = {line.number(), keyword.column};
    uint32_t speed = 0;
    if (!decimal(line, 15, "a riff speed 0..15", speed))
        return false;
    instrument_->detune = static_cast<uint8_t>((instrument_->detune & 0xF0) | speed);
    return true;
}

bool Parser::volumeField(SourceLine& line, const Token&) {
    uint32_t volume = 0;
    if (!decimal(line, 255, "a volume 0..255 (64 is full)", volume))
        return false;
    instrument_->volume = static_cast<uint8_t>(volume);
    return true;
}

bool Parser::opaqueField(SourceLine& line, const Token&) {
    // The array's size sets how many bytes are wanted. Too few fail in hexByte, and too many at
    // the expectEnd in instrumentField.
    for (uint8_t& byte : instrument_->opaque) {
        if (!hexByte(line, "six opaque bytes (hex)", byte))
            return false;
    }
    return true;
}

// Adds to orders and orderPlaces together, so that an entry and its place have the same index in
// both. 'order' with nothing after it is accepted and adds nothing.
bool Parser::orderEntries(SourceLine& line) {
    while (!line.atEnd()) {
        const int column = line.column();
        const Token* token = line.word("a pattern number or 'jump POSITION'");
        if (token == nullptr)
            return false;
        uint8_t entry = 0;
        if (token->text == "jump") {
            uint32_t target = 0;
            if (!decimal(line, 127, "a jump target position 0..127", target))
                return false;
            // Targets stop at 127, which leaves the top bit to the marker, so 'jump 5' and pattern
            // 5 give different bytes.
            entry = static_cast<uint8_t>(tune_image::orderJumpMarker | target);
        } else {
            // The limit here is that of the order byte. It is wider than that of a pattern's
            // header, which stops at 99.
            const auto number = parseDecimal(token->text, 127);
            if (!number) {
                return line.failAt(column,
                                   "expected a pattern number 0..127 or 'jump POSITION', got " +
                                       echoWord(token->text));
            }
            entry = static_cast<uint8_t>(*number);
        }
        // Counted over the order sections together, and tested before the entry is added: 255 fit,
        // and the next one is refused.
        if (tune_.orders.size() == 255)
            return line.failAt(column, "expected at most 255 order entries");
        tune_.orders.push_back(entry);
        tune_.orderPlaces.push_back({line.number(), column});
    }
    return true;
}

// Reads one row of the open block in either of its two forms. Row numbers must rise, but may leave
// gaps; a number left out has no record in the block.
bool Parser::row(SourceLine& line) {
    const Token& numberToken = line.next();
    // parseLine has already parsed this token as two hex digits, so the optional holds a value.
    const uint8_t number = *parseHex2(numberToken.text);
    // Rows count from 0: in a pattern of 16 rows the last number allowed is 0F.
    if (number >= open_.rows) {
        return line.failAt(numberToken.column,
                           open_.rows == fullPatternRows
                               ? std::string("expected a row number 00..3F")
                               : "expected a row number 00.." +
                                     hex2(static_cast<uint8_t>(open_.rows - 1)) + ": " +
                                     open_.name + " has " + std::to_string(open_.rows) + " rows");
    }
    if (number <= open_.lastRow) {
        return line.failAt(numberToken.column, "expected a row after row " +
                                                   hex2(static_cast<uint8_t>(open_.lastRow)) +
                                                   " in " + open_.name);
    }
    // Set even for a row that turns out to be empty, so such a row still counts for the order and
    // cannot be given again.
    open_.lastRow = number;
    LineRecord record;
    record.line = number;
    record.place = {line.number(), numberToken.column};
    // The bar is left for gridRow, which takes one at the start of each cell. The colon comes
    // once, and is taken here.
    if (line.peek()->kind == TokenKind::Bar) {
        if (!gridRow(line, record))
            return false;
    } else {
        line.next();
        if (!listRow(line, record))
            return false;
    }
    // A grid row of empty cells leaves no record. A list row has an entry by now, because listRow
    // keeps one even when its three fields are empty.
    if (!record.entries.empty())
        open_.block->push_back(std::move(record));
    return true;
}

// Cells are counted from 1, as channels are: a pattern's cell 3 is channel 3.
std::string Parser::cellName(int cell) const {
    switch (open_.kind) {
        case BlockKind::Pattern:
            return "channel " + std::to_string(cell) + "'s cell";
        case BlockKind::InstrumentRiff:
            // Cell 1 is the voice and cells 2..5 are operators 1..4, hence the minus 1.
            return cell == 1 ? std::string("the voice's cell")
                             : "operator " + std::to_string(cell - 1) + "'s cell";
        case BlockKind::ChannelRiff:
            break;
    }
    return "the riff's cell";
}

// Cells after the last one written are empty, so a row ends where its last note does.
bool Parser::gridRow(SourceLine& line, LineRecord& record) {
    const int columns = gridColumns(open_.kind);
    // A turn starts at a bar, and the count goes up for an empty cell too. In a pattern, '00 | |
    // C-4 ++ 0C30' finds nothing in column 0 and puts the note in column 1, which is channel 2.
    for (int c = 0; !line.atEnd(); ++c) {
        // Tested before the bar is taken, so a bar after the last column is refused even with
        // nothing behind it.
        if (c == columns) {
            return line.fail(std::string("the end of the row after ") +
                             (open_.kind == BlockKind::Pattern ? "channel 9's cell"
                              : open_.kind == BlockKind::InstrumentRiff
                                  ? "the 5 cells of an instrument riff's row"
                                  : "the one cell of a channel riff's row"));
        }
        line.next();
        const int cellColumn = line.column();
        std::vector<const Token*> fields;
        while (!line.atEnd() && line.peek()->kind != TokenKind::Bar) {
            fields.push_back(&line.next());
        }
        if (fields.empty())
            continue;
        Entry entry;
        if (!cell(line, fields, cellColumn, cellName(c + 1), entry))
            return false;
        // Three fields of dots come to the same as a blank cell: no entry is made for them.
        if (entry.isEmpty())
            continue;
        // Has to come after the call of cell, which replaces the whole entry.
        entry.column = static_cast<uint8_t>(c);
        record.entries.push_back(entry);
    }
    return true;
}

// Keeps the entries as they are written: in their order, with columns repeated or past the grid,
// and with empty ones among them. A grid row cannot express these, as its cells give at most one
// entry a column, from left to right.
bool Parser::listRow(SourceLine& line, LineRecord& record) {
    for (;;) {
        const int column = line.column();
        bool open = false;
        uint8_t value = 0;
        if (!listColumn(line, value, open))
            return false;
        std::vector<const Token*> fields;
        while (!line.atEnd() && line.peek()->kind != TokenKind::Comma) {
            fields.push_back(&line.next());
        }
        Entry entry;
        // With no fields there is no token to point at, so the fault takes the place where they
        // would begin.
        if (!cell(line, fields, fields.empty() ? line.column() : fields[0]->column, "an entry",
                  entry)) {
            return false;
        }
        // Set after cell has replaced the entry. The place moves from the note to the channel or
        // column word, where an entry begins in this form.
        entry.column = value;
        entry.lastBit = !open;
        entry.place = {line.number(), column};
        record.entries.push_back(entry);
        if (line.atEnd())
            break;
        line.next();
    }
    // The loop takes a list of any length, so the limit for channel riffs is checked at the end,
    // and the fault points at the row.
    if (open_.kind == BlockKind::ChannelRiff && record.entries.size() != 1) {
        return fault_.record(record.place.line, record.place.column,
                             "expected exactly one entry in a row of " + open_.name);
    }
    return true;
}

// A list entry's column: in a pattern the channel, ch1..ch9 (ch10..ch16 for the columns past
// them, which the player reads past); in riffs, and in older pattern sources, one hex digit for
// the column itself, 0..F.
bool Parser::listColumn(SourceLine& line, uint8_t& value, bool& open) {
    const int column = line.column();
    const Token* word = line.word(
        "an entry's channel (ch1..ch9) or column, one hex digit (with '~' in channel riffs)");
    if (word == nullptr)
        return false;
    const std::string& text = word->text;
    // 'ch' with nothing after it does not pass here and is refused by the digit check below, while
    // a lone 'C' is the hex digit for column 12.
    if (text.size() > 2 && text.compare(0, 2, channelPrefix) == 0) {
        const auto channel = parseDecimal(text.substr(2), 16);
        if (open_.kind != BlockKind::Pattern) {
            return line.failAt(column,
                               "expected a column, one hex digit: ch1..ch9 name a pattern's "
                               "channels");
        }
        if (!channel || *channel == 0)
            return line.failAt(column, "expected a channel ch1..ch9 (ch10..ch16 past them)");
        // ch1 is column 0 and ch16 is column 15. `open` keeps the false that listRow gave it, as
        // this form has no '~'.
        value = static_cast<uint8_t>(*channel - 1);
        return true;
    }
    // The mark must be the second and last character: '3~' is column 3 with `open` set, and '3'
    // the same column without it.
    open = text.size() == 2 && text[1] == openLastBitMark;
    const int digit = text.empty() ? -1 : hexDigit(text[0]);
    if (digit < 0 || (text.size() != 1 && !open)) {
        return line.failAt(
            column, open_.kind == BlockKind::Pattern
                        ? "expected an entry's channel, ch1..ch9, or its column, one hex digit 0..F"
                        : "expected an entry's column, one hex digit 0..F");
    }
    if (open && open_.kind != BlockKind::ChannelRiff) {
        return line.failAt(column + 1,
                           "expected no '~': only channel riff entries have a free last-entry "
                           "bit");
    }
    value = static_cast<uint8_t>(digit);
    return true;
}

// Fills an entry from the three fields of one cell, for grid and list rows alike. The fields do
// not say which column they are for, so the caller sets that afterwards. `column` is where a cell
// with too few fields is reported.
bool Parser::cell(SourceLine& line, const std::vector<const Token*>& fields, int column,
                  const std::string& name, Entry& entry) {
    if (fields.size() != 3) {
        return line.failAt(fields.size() > 3 ? fields[3]->column : column,
                           "expected " + name +
                               " as three fields: note, instrument and command (like C-4 ++ "
                               "0C30 or ... .. ....)");
    }
    for (const Token* field : fields) {
        if (field->kind != TokenKind::Word)
            return line.failAt(field->column, "expected a cell field, got " + describe(*field));
    }
    // Starts from a new entry, so that a field of dots leaves its part as Entry has it.
    entry = Entry();
    entry.place = {line.number(), fields[0]->column};
    entry.instrumentPlace = {line.number(), fields[1]->column};
    entry.commandPlace = {line.number(), fields[2]->column};
    const std::string& note = fields[0]->text;
    if (note != emptyNote) {
        const auto value = parseNote(note);
        if (!value) {
            return line.failAt(fields[0]->column,
                               "expected a note C#0 ... C-8 (like C-4 or F#3), '===' (key off), "
                               "'...' or %HH (a note byte 00..7F), got " +
                                   echoWord(note));
        }
        entry.hasNote = true;
        entry.note = *value;
    }
    const std::string& instrument = fields[1]->text;
    if (instrument != emptyInstrument) {
        // The field has four forms: '05' names instrument 5, '++' sets the reuse mark and names
        // none, '+05' does both, and '..' does neither. From here on `digits` is the part to
        // parse, empty for '++'.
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
                return line.failAt(fields[1]->column,
                                   "expected an instrument: HH (hex), '++' (the column's last), "
                                   "+HH or '..', got " +
                                       echoWord(instrument));
            }
            entry.hasInstrument = true;
            entry.instrument = *value;
        }
        if (reuse) {
            if (!entry.hasNote) {
                return line.failAt(fields[1]->column,
                                   "expected a note with '+': the last-instrument mark lives in "
                                   "the note byte (write %00 for a note byte without a note)");
            }
            // The mark is a bit of the note byte, which is why the note is read before the
            // instrument.
            entry.note = static_cast<uint8_t>(entry.note | tune_image::noteReuseInstrument);
        }
    }
    const std::string& command = fields[2]->text;
    if (command != emptyCommand) {
        const auto value = parseHex4(command);
        if (!value) {
            return line.failAt(fields[2]->column,
                               "expected a command and parameter as 4 hex digits (like 0C30) or "
                               "'....', got " +
                                   echoWord(command));
        }
        entry.hasCommand = true;
        // The first two digits are the command and the last two its parameter: 0C30 is command 0C
        // with parameter 30.
        entry.command = static_cast<uint8_t>(*value >> 8);
        entry.parameter = static_cast<uint8_t>(*value & 0xFF);
    }
    return true;
}

// Replaces the whole of open_, so that nothing of the block before, such as its last row or its
// length, reaches this one.
void Parser::openBlock(Block* block, BlockKind kind, const std::string& name, SourcePlace header) {
    open_ = OpenBlock();
    open_.block = block;
    open_.kind = kind;
    open_.name = name;
    open_.line = header.line;
    open_.column = header.column;
    section_ = Section::Block;
}

bool Parser::closeSection() {
    // The section counts as closed before its checks run. open_ is left as it was, which the test
    // of its kind below relies on.
    const Section closing = section_;
    section_ = Section::None;
    if (closing == Section::Tune)
        return closeTune();
    if (closing == Section::Instrument)
        return closeInstrument();
    if (closing == Section::Block) {
        if (!closeBlock())
            return false;
        // An instrument's riff comes last in its section; the instrument closes with it.
        if (open_.kind == BlockKind::InstrumentRiff)
            return closeInstrument();
    }
    return true;
}

// These checks wait until the fields are all read, because the algorithm may come after them. The
// names are tried in the order of the list, so the fault is about the first one found there, which
// need not be the first in the source.
bool Parser::closeInstrument() {
    if (instrument_->algorithm() == tune_image::noVoiceAlgorithm) {
        for (const char* name :
             {"feedback", "detune", "riff-speed", "volume", "op 1", "op 2", "op 3", "op 4"}) {
            const auto found = fields_.find(name);
            if (found != fields_.end()) {
                return fault_.record(found->second.line, found->second.column,
                                     "expected only panning and opaque bytes for an algorithm 7 "
                                     "instrument, got '" +
                                         std::string(name) + "'");
            }
        }
    } else {
        const auto found = fields_.find("opaque");
        if (found != fields_.end()) {
            return fault_.record(found->second.line, found->second.column,
                                 "expected algorithm 7 for opaque bytes; algorithms 0..6 have "
                                 "operators");
        }
    }
    fields_.clear();
    return true;
}

// The ending jump goes in before the checks below it: it gives an empty pattern its one entry, and
// it counts in the encoded size.
bool Parser::closeBlock() {
    // A pattern of 16 rows gets the jump on row 0F, unless that row already holds one that ends
    // the pattern.
    if (open_.rows < fullPatternRows) {
        endPatternAfter(*open_.block, open_.rows, open_.rowsPlace);
    } else if (open_.kind == BlockKind::Pattern && open_.block->empty()) {
        // 64 rows of silence (a new tune's first pattern, or one whose last note went): the
        // format has no empty block, so it is built as the ending jump on its last row alone.
        endPatternAfter(*open_.block, fullPatternRows, {open_.line, open_.column});
    }
    // A pattern has an entry by now, so what this refuses is a riff in which no row held one.
    if (open_.block->empty()) {
        return fault_.record(
            open_.line, open_.column,
            "expected at least one entry in " + open_.name + " (a block is never empty)");
    }
    // The block is encoded here just to be measured; the bytes themselves are dropped.
    if (encodeBlock(*open_.block, open_.kind).size() > tune_image::maxBlockLength) {
        return fault_.record(open_.line, open_.column,
                             "expected " + open_.name + " to encode to at most 32767 bytes");
    }
    return true;
}

bool Parser::decimal(SourceLine& line, uint32_t limit, const std::string& what, uint32_t& value) {
    // Noted before word takes the token, so that the fault points at the bad token and not at what
    // follows it. The other value readers do the same.
    const int column = line.column();
    const Token* token = line.word(what);
    if (token == nullptr)
        return false;
    const auto parsed = parseDecimal(token->text, limit);
    if (!parsed)
        return line.failAt(column, "expected " + what + ", got " + echoWord(token->text));
    value = *parsed;
    return true;
}

bool Parser::hexByte(SourceLine& line, const std::string& what, uint8_t& value) {
    const int column = line.column();
    const Token* token = line.word(what);
    if (token == nullptr)
        return false;
    const auto parsed = parseHex2(token->text);
    if (!parsed)
        return line.failAt(column, "expected " + what + ", got " + echoWord(token->text));
    value = *parsed;
    return true;
}

bool Parser::onOff(SourceLine& line, bool& on) {
    const int column = line.column();
    const Token* word = line.word("'on' or 'off'");
    if (word == nullptr)
        return false;
    if (word->text != "on" && word->text != "off")
        return line.failAt(column, "expected 'on' or 'off', got " + echoWord(word->text));
    on = word->text == "on";
    return true;
}

bool Parser::string(SourceLine& line, const std::string& what, Bytes& text) {
    if (line.atEnd() || line.peek()->kind != TokenKind::String)
        return line.fail(what);
    const std::string& decoded = line.next().text;
    // Copied by its length, so a zero byte does not cut the text short. Callers that cannot hold
    // one look for it themselves.
    text.assign(decoded.begin(), decoded.end());
    return true;
}

}  // namespace

ParsedSource parseSource(const std::string& text) {
    ParsedSource result;
    Parser parser;
    if (parser.run(text)) {
        // A refused source gives its fault and a tune left as it started, not the part that was
        // read before the fault.
        result.tune = parser.tune();
    } else {
        result.refusal = parser.fault();
    }
    return result;
}

}  // namespace authoring
