/*
 * Reads tune source into lines, sections, block rows and order entries in three passes, each
 * resting on the one before: lines are split and tokenized, headers and rows are picked out by
 * their words, then the bounds between sections are set. Sections refer to lines by index and
 * words carry byte offsets, so an outline holds only for the text it was built from. The section
 * lookups search from the back, so that of sections written twice the later one counts.
 */
#include "editing/text/source_outline.h"

#include "authoring/source_syntax.h"

namespace editing {

using authoring::BlockKind;
using authoring::TokenKind;

namespace {

const char byteOrderMark[] = "\xEF\xBB\xBF";

// One past the closing quote of a string that opens at `at`; the tokenizer has read it whole.
size_t stringEnd(const std::string& text, size_t at, size_t lineEnd) {
    // Measured in the source because the token's text is decoded and can be shorter. A backslash
    // takes the next byte along, so that an escaped quote does not end the string: in "a\"b"
    // opening at 0, the scan visits 1, 2, 4 and 5 and gives 6.
    size_t i = at + 1;
    while (i < lineEnd && text[i] != '"') {
        i += text[i] == '\\' ? 2 : 1;
    }
    return i < lineEnd ? i + 1 : lineEnd;
}

bool isSectionKeyword(const OutlineLine& line) {
    if (line.words.empty() || line.words[0].kind != TokenKind::Word) {
        return false;
    }
    const std::string& first = line.words[0].text;
    // A lone 'riff' belongs to the instrument it stands in; with more words it heads a channel
    // riff.
    return first == "tune" || first == "instrument" || first == "order" || first == "pattern" ||
           (first == "riff" && line.words.size() > 1);
}

bool isRow(const OutlineLine& line) {
    // readRow takes the row number from the first word without testing it again, so a line must
    // pass here first.
    return line.words.size() >= 2 && line.words[0].kind == TokenKind::Word &&
           authoring::syntax::parseHex2(line.words[0].text) &&
           (line.words[1].kind == TokenKind::Bar || line.words[1].kind == TokenKind::Colon);
}

// A list entry's column as the compiler reads it: ch1..ch16 in patterns, else one hex digit.
int listColumn(const std::string& word) {
    if (word.size() > 2 && word.compare(0, 2, "ch") == 0) {
        const auto channel = authoring::syntax::parseDecimal(word.substr(2), 16);
        return channel && *channel > 0 ? static_cast<int>(*channel) - 1 : -1;
    }
    return word.empty() ? -1 : authoring::syntax::hexDigit(word[0]);
}

}  // namespace

const RowLine* Section::rowLine(uint8_t row) const {
    for (size_t i = rowLines.size(); i-- > 0;) {
        if (rowLines[i].row == row) {
            return &rowLines[i];
        }
    }
    return nullptr;
}

SourceOutline::SourceOutline(const std::string& text) {
    readLines(text);
    readSections();
    attachComments();
}

namespace {

// The first line end at or after `from`, or the text's size.
size_t lineEndFrom(const std::string& text, size_t from) {
    const char* data = text.data();
    for (size_t i = from; i < text.size(); ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            return i;
        }
    }
    return text.size();
}

}  // namespace

void SourceOutline::readLines(const std::string& text) {
    // A byte order mark stays outside the first line, so lines inserted at the very start go after
    // it.
    size_t start = text.compare(0, 3, byteOrderMark) == 0 ? 3 : 0;
    bool endSeen = false;
    std::string content;
    std::vector<authoring::Token> tokens;
    // Ends only after storing the last line, so even an empty text has one line, and a text that
    // ends in a line end has an empty line after it.
    for (int number = 1;; ++number) {
        OutlineLine line;
        line.start = start;
        line.end = lineEndFrom(text, start);
        line.next = line.end;
        const bool last = line.end == text.size();
        if (!last) {
            line.next = line.end + 1;
            if (text[line.end] == '\r' && line.next < text.size() && text[line.next] == '\n') {
                ++line.next;
            }
            if (!endSeen) {
                lineEnd_ = text.substr(line.end, line.next - line.end);
                endSeen = true;
            }
        }
        content.assign(text, line.start, line.end - line.start);
        authoring::FirstFault fault;
        line.readable = authoring::tokenize(content, number, tokens, fault);
        line.comment = content.find(authoring::syntax::commentMark) != std::string::npos;
        line.contentEnd = line.start;
        // A line with a fault keeps no words, so it is not taken for a header, row or field; it
        // does not count as blank either, and stays in the section around it.
        if (line.readable) {
            line.words.reserve(tokens.size());
            for (authoring::Token& token : tokens) {
                Word word;
                word.kind = token.kind;
                word.at = line.start + static_cast<size_t>(token.column) - 1;
                // Only a string's width has to be found in the source: a word's text is as
                // written, and the other tokens take one byte. The text is moved out of the token
                // only after its size is used here.
                word.end = token.kind == TokenKind::String ? stringEnd(text, word.at, line.end)
                           : token.kind == TokenKind::Word ? word.at + token.text.size()
                                                           : word.at + 1;
                word.text = std::move(token.text);
                line.contentEnd = word.end;
                line.words.push_back(std::move(word));
            }
        }
        lines_.push_back(std::move(line));
        if (last) {
            return;
        }
        start = lines_.back().next;
    }
}

void SourceOutline::readSections() {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const OutlineLine& line = lines_[i];
        // A keyword opens a section even when its header cannot be read, so that the rows below it
        // are not added to the section above.
        if (isSectionKeyword(line)) {
            Section section;
            section.headerLine = i;
            section.startLine = i;
            readHeader(section, line);
            sections_.push_back(std::move(section));
            // Entries are taken from the header line alone, and those of several order sections
            // join one list.
            if (sections_.back().kind == SectionKind::Order) {
                readOrderWords(i);
            }
            continue;
        }
        if (sections_.empty()) {
            continue;
        }
        Section& open = sections_.back();
        // Rows count in an instrument only once its 'riff' line has been met.
        if (open.kind == SectionKind::Instrument && open.riffLine == noLine &&
            line.words.size() == 1 && line.words[0].text == "riff") {
            open.riffLine = i;
        } else if (isRow(line) && (open.isBlock() || (open.kind == SectionKind::Instrument &&
                                                      open.riffLine != noLine))) {
            readRow(open, i);
        }
    }
}

void SourceOutline::readHeader(Section& section, const OutlineLine& line) {
    using authoring::syntax::parseDecimal;
    using authoring::syntax::parseHex2;
    const std::vector<Word>& w = line.words;
    const std::string& keyword = w[0].text;
    const auto word = [&](size_t i) { return i < w.size() ? w[i].text : std::string(); };
    if (keyword == "tune") {
        section.kind = SectionKind::Tune;
    } else if (keyword == "order") {
        section.kind = SectionKind::Order;
    } else if (keyword == "instrument") {
        const auto number = parseHex2(word(1));
        if (number && *number >= 1 && *number <= 0x7F) {
            section.kind = SectionKind::Instrument;
            section.number = *number;
        }
    } else if (keyword == "pattern") {
        const auto number = parseDecimal(word(1), 99);
        const auto rows = parseDecimal(word(3), fullBlockRows);
        // 'pattern 5' has 64 rows and 'pattern 5 rows 32' has 32; three words, or 0 rows, leave
        // the section Unreadable.
        if (number &&
            (w.size() == 2 || (w.size() == 4 && word(2) == "rows" && rows && *rows > 0))) {
            section.kind = SectionKind::Pattern;
            section.number = static_cast<uint8_t>(*number);
            section.rows = w.size() == 4 ? static_cast<uint8_t>(*rows) : fullBlockRows;
        }
    } else {
        const auto number = parseDecimal(word(1), 9);
        const auto channel = parseDecimal(word(3), 9);
        if (number && channel && *channel > 0 && word(2) == "channel" && w.size() == 4) {
            section.kind = SectionKind::ChannelRiff;
            // Riff 2 on channel 7 becomes 0x27. With the riff's number in the high bits,
            // insertSection orders riffs by number first and then by channel.
            section.number = static_cast<uint8_t>(*number << 4 | *channel);
        }
    }
}

void SourceOutline::readRow(Section& section, size_t index) {
    const OutlineLine& line = lines_[index];
    RowLine row;
    row.line = index;
    row.row = *authoring::syntax::parseHex2(line.words[0].text);
    row.grid = line.words[1].kind == TokenKind::Bar;
    if (row.grid) {
        row.cells.reserve(9);
        // Word 1 is a bar, so a cell is open before a field is counted. Each cell reaches to the
        // row's last token until another bar cuts it short: with bars at bytes 3 and 18, the first
        // cell runs from 4 up to 18.
        for (size_t i = 1; i < line.words.size(); ++i) {
            if (line.words[i].kind == TokenKind::Bar) {
                CellSpan cell;
                cell.start = line.words[i].end;
                cell.end = line.contentEnd;
                cell.firstField = i + 1;
                if (!row.cells.empty()) {
                    row.cells.back().end = line.words[i].at;
                }
                row.cells.push_back(cell);
            } else {
                ++row.cells.back().fieldCount;
            }
        }
    } else {
        // Entries run between commas: a column word, then the fields.
        ListEntry entry;
        entry.firstField = 2;
        // One step past the last word closes the final entry, which has no comma after it. With
        // 'ch2 C-4 01' as words 2 to 4, the entry gets column 1, firstField 3 and fieldCount 2. An
        // entry without words is kept, with column -1.
        for (size_t i = 2; i <= line.words.size(); ++i) {
            if (i < line.words.size() && line.words[i].kind != TokenKind::Comma) {
                continue;
            }
            const size_t count = i - entry.firstField;
            if (count > 0) {
                entry.column = listColumn(line.words[entry.firstField].text);
                ++entry.firstField;
                entry.fieldCount = count - 1;
            }
            row.entries.push_back(entry);
            entry = ListEntry();
            entry.firstField = i + 1;
        }
    }
    section.rowLines.push_back(std::move(row));
}

void SourceOutline::readOrderWords(size_t index) {
    const OutlineLine& line = lines_[index];
    for (size_t i = 1; i < line.words.size(); ++i) {
        OrderWord entry;
        entry.line = index;
        entry.at = line.words[i].at;
        entry.end = line.words[i].end;
        const std::string& word = line.words[i].text;
        // A jump is one entry of two words: 'jump 5' gives 0x85, a plain 5 gives 5. The limit of
        // 127 keeps the top bit free to tell them apart.
        if (word == "jump" && i + 1 < line.words.size()) {
            ++i;
            entry.end = line.words[i].end;
            const auto target = authoring::syntax::parseDecimal(line.words[i].text, 127);
            entry.value = target ? static_cast<int>(0x80 | *target) : -1;
        } else {
            const auto number = authoring::syntax::parseDecimal(word, 127);
            entry.value = number ? static_cast<int>(*number) : -1;
        }
        orders_.push_back(entry);
    }
}

void SourceOutline::attachComments() {
    for (size_t s = 0; s < sections_.size(); ++s) {
        Section& section = sections_[s];
        if (s == 0) {
            section.startLine = 0;
        } else {
            // Comment lines go to the section below them until a blank or other line stops the
            // walk. With headers at 10 and 20 and comments at 18 and 19, the later section starts
            // at 18, which also becomes the earlier one's endLine, so no line falls between them.
            const size_t floor = sections_[s - 1].headerLine + 1;
            while (section.startLine > floor && lines_[section.startLine - 1].commentOnly()) {
                --section.startLine;
            }
            sections_[s - 1].endLine = section.startLine;
        }
        section.endLine = lines_.size();
    }
}

const Section* SourceOutline::block(BlockKind kind, uint8_t number) const {
    const SectionKind wanted = kind == BlockKind::Pattern       ? SectionKind::Pattern
                               : kind == BlockKind::ChannelRiff ? SectionKind::ChannelRiff
                                                                : SectionKind::Instrument;
    for (size_t i = sections_.size(); i-- > 0;) {
        const Section& section = sections_[i];
        // An instrument without a riff is passed over, so that an earlier one of the same number
        // that has a riff is found. For a channel riff, `number` is the packed riff and channel.
        if (section.kind == wanted && section.number == number &&
            (kind != BlockKind::InstrumentRiff || section.riffLine != noLine)) {
            return &section;
        }
    }
    return nullptr;
}

// Takes the last one with or without a riff, so it can differ from the section block() gives for
// the same number.
const Section* SourceOutline::instrument(uint8_t number) const {
    for (size_t i = sections_.size(); i-- > 0;) {
        if (sections_[i].kind == SectionKind::Instrument && sections_[i].number == number) {
            return &sections_[i];
        }
    }
    return nullptr;
}

const Section* SourceOutline::lastOf(SectionKind kind) const {
    for (size_t i = sections_.size(); i-- > 0;) {
        if (sections_[i].kind == kind) {
            return &sections_[i];
        }
    }
    return nullptr;
}

const Section* SourceOutline::tuneSection() const {
    return lastOf(SectionKind::Tune);
}

size_t SourceOutline::fieldLine(const Section& instrument, const std::string& name) const {
    // Stopping at the 'riff' line keeps the riff's rows from being taken for fields.
    const size_t end = instrument.riffLine != noLine ? instrument.riffLine : instrument.endLine;
    const bool isOperator = name.compare(0, 3, "op ") == 0;
    for (size_t i = instrument.headerLine + 1; i < end; ++i) {
        const std::vector<Word>& words = lines_[i].words;
        // "op 2" has to match two words, 'op' and then '2', both compared as written. Unlike the
        // section lookups, this gives the first match.
        if (words.empty() || words[0].text != (isOperator ? "op" : name)) {
            continue;
        }
        if (!isOperator || (words.size() > 1 && words[1].text == name.substr(3))) {
            return i;
        }
    }
    return noLine;
}

}  // namespace editing
