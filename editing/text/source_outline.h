// Where things stand in tune source text: its lines with their tokens at byte offsets, its
// sections, the rows of every block with the byte ranges of their cells, and the order list's
// entries. The editor plans each change against this, so that a change replaces the bytes of
// what it changes and nothing else. It reads what the compiler would refuse as far as it can:
// a line with a fault is kept as a line that cannot be edited in place, and the rest of the
// source stays editable.
#ifndef FMTUNE_EDITING_TEXT_SOURCE_OUTLINE_H
#define FMTUNE_EDITING_TEXT_SOURCE_OUTLINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/source_tokens.h"
#include "authoring/tune_model.h"

namespace editing {

constexpr size_t noLine = SIZE_MAX;
constexpr uint8_t fullBlockRows = 64;

// A token of a line as written, at byte offsets in the whole text.
struct Word {
    authoring::TokenKind kind = authoring::TokenKind::Word;
    std::string text;  // a word as written; a string's bytes once decoded
    size_t at = 0;
    size_t end = 0;  // one past its last byte as written
};

struct OutlineLine {
    size_t start = 0;      // its first byte
    size_t end = 0;        // one past its last byte, before the line end
    size_t next = 0;       // the next line's first byte; `end` for a last line with no line end
    bool readable = true;  // its tokens read without a fault
    bool comment = false;  // it holds a ';' comment
    std::vector<Word> words;
    size_t contentEnd = 0;  // one past its last token, or `start`

    bool blank() const { return readable && words.empty() && !comment; }
    bool commentOnly() const { return readable && words.empty() && comment; }
    bool hasLineEnd() const { return next > end; }
};

// A grid row's cell: the bytes between its bar and the next one (or the end of the row), and
// the words in it, which are its three fields when it is written as a cell should be.
struct CellSpan {
    size_t start = 0;
    size_t end = 0;
    size_t firstField = 0;  // its words, firstField.. on the line
    size_t fieldCount = 0;
};

// A list row's entry, for showing: its column and its fields' words.
struct ListEntry {
    int column = -1;  // -1 when its column cannot be read
    size_t firstField = 0;
    size_t fieldCount = 0;
};

struct RowLine {
    size_t line = 0;
    uint8_t row = 0;
    bool grid = true;  // false: a list of entries after ':'
    std::vector<CellSpan> cells;
    std::vector<ListEntry> entries;
};

enum class SectionKind : uint8_t { Tune, Instrument, Order, Pattern, ChannelRiff, Unreadable };

struct Section {
    SectionKind kind = SectionKind::Unreadable;
    // A pattern's number, an instrument's number, or a channel riff's number << 4 | channel.
    uint8_t number = 0;
    uint8_t rows = fullBlockRows;  // a pattern's length
    size_t headerLine = 0;
    size_t startLine = 0;           // the comment lines right above the header belong to it
    size_t endLine = 0;             // one past its last line; blank lines after it belong to it
    size_t riffLine = noLine;       // an instrument's 'riff'
    std::vector<RowLine> rowLines;  // its block's rows: a pattern's, a riff's, an instrument riff's

    bool isBlock() const {
        return kind == SectionKind::Pattern || kind == SectionKind::ChannelRiff;
    }
    // The last row line of `row`, or nullptr.
    const RowLine* rowLine(uint8_t row) const;
};

// An order list entry: one word, or 'jump N' as two.
struct OrderWord {
    size_t line = 0;
    size_t at = 0;
    size_t end = 0;
    int value = -1;  // the entry byte, -1 when it cannot be read
};

class SourceOutline {
  public:
    explicit SourceOutline(const std::string& text);

    const std::vector<OutlineLine>& lines() const { return lines_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<OrderWord>& orderEntries() const { return orders_; }
    // The line end the text uses first; a line feed when it has none.
    const std::string& lineEnd() const { return lineEnd_; }
    // The section that plays a block, the last one of its number; nullptr when none is written.
    const Section* block(authoring::BlockKind kind, uint8_t number) const;
    const Section* instrument(uint8_t number) const;
    const Section* tuneSection() const;
    const Section* lastOf(SectionKind kind) const;
    // The line of an instrument's field ("volume", "op 2"), or noLine.
    size_t fieldLine(const Section& instrument, const std::string& name) const;

  private:
    void readLines(const std::string& text);
    void readSections();
    void readHeader(Section& section, const OutlineLine& line);
    void readRow(Section& section, size_t index);
    void readOrderWords(size_t index);
    void attachComments();

    std::vector<OutlineLine> lines_;
    std::vector<Section> sections_;
    std::vector<OrderWord> orders_;
    std::string lineEnd_ = "\n";
};

}  // namespace editing

#endif
