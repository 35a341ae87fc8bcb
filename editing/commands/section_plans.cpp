// Sections as a whole: patterns, channel riffs and instruments added, cloned and deleted, an
// instrument put in whole, a pattern's length, and a line replaced as text.
#include "authoring/source_printer.h"
#include "authoring/source_syntax.h"
#include "editing/commands/command_plans.h"
#include "editing/commands/new_tune.h"
#include "editing/text/section_text.h"

namespace editing {

namespace {

using authoring::syntax::hex2;

// One more than the highest number handed out: new patterns get 0..99 and new instruments 1..127.
// Both also size the tables of taken numbers below.
constexpr int patternNumbers = 100;
constexpr int instrumentNumbers = 128;

// Every section of that number, in the order of the text, since a number can be written more than
// once and a delete must take them all. The pointers are into the outline and last no longer than
// it does.
std::vector<const Section*> sectionsOf(const SourceOutline& outline, SectionKind kind,
                                       uint8_t number) {
    std::vector<const Section*> found;
    for (const Section& section : outline.sections()) {
        if (section.kind == kind && section.number == number) {
            found.push_back(&section);
        }
    }
    return found;
}

int freePatternNumber(const SourceOutline& outline) {
    bool taken[patternNumbers] = {};
    for (const Section& section : outline.sections()) {
        if (section.kind == SectionKind::Pattern) {
            taken[section.number] = true;
        }
    }
    // A number that the order list plays counts as taken even where no section writes it, or a new
    // pattern would start to sound at that position. The range test passes over entries that are
    // no number in the table, such as jumps, which are 0x80 and up.
    for (const OrderWord& entry : outline.orderEntries()) {
        if (entry.value >= 0 && entry.value < patternNumbers) {
            taken[entry.value] = true;
        }
    }
    for (int n = 0; n < patternNumbers; ++n) {
        if (!taken[n]) {
            return n;
        }
    }
    return -1;
}

int freeInstrumentNumber(const SourceOutline& outline) {
    bool taken[instrumentNumbers] = {};
    for (const Section& section : outline.sections()) {
        if (section.kind == SectionKind::Instrument) {
            taken[section.number] = true;
        }
    }
    // Starts at 1, so number 0 is never given out.
    for (int n = 1; n < instrumentNumbers; ++n) {
        if (!taken[n]) {
            return n;
        }
    }
    return -1;
}

std::string lineText(const PlanContext& context, size_t index) {
    const OutlineLine& line = context.outline.lines()[index];
    return context.text.substr(line.start, line.end - line.start);
}

// A section's lines from its header to its last one that is not blank, with header words
// replaced: word index -> new text.
std::vector<std::string> copiedLines(const PlanContext& context, const Section& section,
                                     const std::vector<std::pair<size_t, std::string>>& words) {
    std::vector<std::string> lines;
    for (size_t i = section.headerLine; i <= lastContentLine(context.outline, section); ++i) {
        lines.push_back(lineText(context, i));
    }
    const OutlineLine& header = context.outline.lines()[section.headerLine];
    // From the last word to the first, because the offsets are those of the header as it stood: a
    // longer number put in at word 1 would shift word 3. The caller lists the words in ascending
    // order.
    for (size_t w = words.size(); w-- > 0;) {
        const Word& word = header.words[words[w].first];
        lines[0].replace(word.at - header.start, word.end - word.at, words[w].second);
    }
    return lines;
}

// Sections that follow each other go as one run of lines, so that no two removals overlap.
void eraseSections(const PlanContext& context, const std::vector<const Section*>& sections,
                   TextChange& change) {
    // Needs the sections in text order, as sectionsOf gives them. Ranges exclude their end line,
    // so sections at 4..9, 9..15 and 20..26 become two removals, 4..15 and 20..26. An empty list
    // changes nothing.
    for (size_t i = 0; i < sections.size();) {
        size_t end = i + 1;
        while (end < sections.size() && sections[end]->startLine == sections[end - 1]->endLine) {
            ++end;
        }
        eraseLines(context.outline, sections[i]->startLine, sections[end - 1]->endLine, change);
        i = end;
    }
}

// The high four bits are the riff's number and the low four its channel: 0x17 gives "riff 1
// channel 7".
std::string riffHeader(uint8_t identity) {
    return "riff " + std::to_string(identity >> 4) + " channel " + std::to_string(identity & 15);
}

// A line end at the very end of the text adds no empty line after it: "a\nb\n" gives two lines.
// Without one, the last piece runs to the end of the text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The comment lines a put writes above a section: where it came from, what it dropped.
bool isPutComment(const PlanContext& context, size_t index) {
    const std::string text = lineText(context, index);
    // Searching backwards from position 0 can match at the start of the line alone, so this is a
    // prefix test; an indented comment does not count.
    return text.rfind("; from ", 0) == 0 || text.rfind("; dropped:", 0) == 0;
}

// Four bits can hold up to 15, so both halves are checked: 0x10 fails for channel 0, 0x1A for
// channel 10 and 0xA1 for riff 10.
bool validRiff(uint8_t identity) {
    return (identity >> 4) <= 9 && (identity & 15) >= 1 && (identity & 15) <= 9;
}

}  // namespace

// Plans a section that is a header and no rows. The number is looked for first, so a full table is
// the reason given even when the row count is wrong too.
void plan(const PlanContext& context, const AddPattern& command, TextChange& change,
          EditOutcome& outcome) {
    const int number = freePatternNumber(context.outline);
    if (number < 0 || command.rows < 1 || command.rows > fullBlockRows) {
        outcome.refusal = Refusal::because(number < 0 ? "every pattern number 0..99 is taken"
                                                      : "a pattern has 1..64 rows");
        return;
    }
    std::string header = "pattern " + std::to_string(number);
    // The full length goes unsaid, here and in SetPatternRows: 64 rows give "pattern 5", 32 rows
    // give "pattern 5 rows 32".
    if (command.rows < fullBlockRows) {
        header += " rows " + std::to_string(command.rows);
    }
    insertSection(context.outline, SectionKind::Pattern, static_cast<uint8_t>(number), {header},
                  change);
    outcome.made = number;
}

void plan(const PlanContext& context, const ClonePattern& command, TextChange& change,
          EditOutcome& outcome) {
    const Section* source = context.outline.block(authoring::BlockKind::Pattern, command.number);
    const int number = freePatternNumber(context.outline);
    if (source == nullptr || number < 0) {
        outcome.refusal = Refusal::because(
            source == nullptr ? "pattern " + std::to_string(command.number) + " is not written"
                              : std::string("every pattern number 0..99 is taken"));
        return;
    }
    // Word 1 of the header is the number. The rest is copied as it is written, so a row count in
    // the header goes along to the clone.
    insertSection(context.outline, SectionKind::Pattern, static_cast<uint8_t>(number),
                  copiedLines(context, *source, {{1, std::to_string(number)}}), change);
    outcome.made = number;
}

// Takes out every section of the number and leaves the order list alone, so entries that name the
// pattern stay. When none is written the refusal is set and the empty list below erases nothing.
void plan(const PlanContext& context, const DeletePattern& command, TextChange& change,
          EditOutcome& outcome) {
    const auto sections = sectionsOf(context.outline, SectionKind::Pattern, command.number);
    if (sections.empty()) {
        outcome.refusal =
            Refusal::because("pattern " + std::to_string(command.number) + " is not written");
    }
    eraseSections(context, sections, change);
}

// Changes the length in the header and removes the rows beyond it, all in one change. Lengthening
// adds no row lines; it just alters what the header says.
void plan(const PlanContext& context, const SetPatternRows& command, TextChange& change,
          EditOutcome& outcome) {
    if (command.rows < 1 || command.rows > fullBlockRows) {
        outcome.refusal = Refusal::because("a pattern has 1..64 rows");
        return;
    }
    const Section* section = context.outline.block(authoring::BlockKind::Pattern, command.number);
    const std::string rowsText = std::to_string(command.rows);
    // A pattern that is not written yet, such as one the order list names, is written here with
    // its length. outcome.made stays -1, unlike with AddPattern.
    if (section == nullptr) {
        std::string header = "pattern " + std::to_string(command.number);
        if (command.rows < fullBlockRows) {
            header += " rows " + rowsText;
        }
        insertSection(context.outline, SectionKind::Pattern, command.number, {header}, change);
        return;
    }
    const std::vector<Word>& words = context.outline.lines()[section->headerLine].words;
    // Four words mean the header already has a length, as in "pattern 3 rows 32": word 1 is the
    // number and word 3 the count.
    if (words.size() == 4) {
        if (command.rows == fullBlockRows) {
            // Erasing from the end of the number to the end of the count takes the space between
            // them too, so "pattern 3 rows 32" becomes "pattern 3" and whatever follows on the
            // line stays.
            change.erase(words[1].end, words[3].end - words[1].end);
        } else {
            change.replace(words[3].at, words[3].end - words[3].at, rowsText);
        }
    } else if (command.rows < fullBlockRows) {
        change.insert(words[1].end, " rows " + rowsText);
    }
    // Rows past the end would not build; they go, in runs of lines taken out together.
    size_t runStart = noLine;
    size_t runEnd = noLine;
    for (const RowLine& row : section->rowLines) {
        if (row.row < command.rows) {
            continue;
        }
        if (runStart != noLine && row.line == runEnd) {
            runEnd = row.line + 1;
            continue;
        }
        if (runStart != noLine) {
            eraseLines(context.outline, runStart, runEnd, change);
        }
        runStart = row.line;
        runEnd = row.line + 1;
    }
    // The loop erases a run when the next one begins, so the last run is still waiting here;
    // noLine means that no row was past the end.
    if (runStart != noLine) {
        eraseLines(context.outline, runStart, runEnd, change);
    }
}

void plan(const PlanContext& context, const AddRiff& command, TextChange& change,
          EditOutcome& outcome) {
    if (!validRiff(command.identity)) {
        outcome.refusal = Refusal::because("a riff is numbered 0..9 on a channel 1..9");
        return;
    }
    if (context.outline.block(authoring::BlockKind::ChannelRiff, command.identity) != nullptr) {
        outcome.refusal = Refusal::because(riffHeader(command.identity) + " is written already");
        return;
    }
    // The empty row is the one that plays; row 01 has no note and is there for its command, which
    // makes the riff loop.
    insertSection(context.outline, SectionKind::ChannelRiff, command.identity,
                  {riffHeader(command.identity), "00 | ... .. ....", "01 | ... .. 0D00"}, change);
    outcome.made = command.identity;
}

// Never writes over a riff: the target must be free, so a riff cloned onto itself is refused as
// written already. `from` needs no range check, because an identity that is not written finds no
// source.
void plan(const PlanContext& context, const CloneRiff& command, TextChange& change,
          EditOutcome& outcome) {
    const Section* source = context.outline.block(authoring::BlockKind::ChannelRiff, command.from);
    if (source == nullptr || !validRiff(command.to) ||
        context.outline.block(authoring::BlockKind::ChannelRiff, command.to) != nullptr) {
        // The reasons are tried in the order of the conditions above, which leaves the taken
        // target as the last one.
        outcome.refusal = Refusal::because(
            source == nullptr        ? riffHeader(command.from) + " is not written"
            : !validRiff(command.to) ? std::string("a riff is numbered 0..9 on a channel 1..9")
                                     : riffHeader(command.to) + " is written already");
        return;
    }
    // A riff's header is "riff R channel C", so its two numbers are words 1 and 3.
    insertSection(
        context.outline, SectionKind::ChannelRiff, command.to,
        copiedLines(context, *source,
                    {{1, std::to_string(command.to >> 4)}, {3, std::to_string(command.to & 15)}}),
        change);
    outcome.made = command.to;
}

void plan(const PlanContext& context, const DeleteRiff& command, TextChange& change,
          EditOutcome& outcome) {
    const auto sections = sectionsOf(context.outline, SectionKind::ChannelRiff, command.identity);
    if (sections.empty()) {
        outcome.refusal = Refusal::because(riffHeader(command.identity) + " is not written");
    }
    eraseSections(context, sections, change);
}

void plan(const PlanContext& context, const AddInstrument&, TextChange& change,
          EditOutcome& outcome) {
    const int number = freeInstrumentNumber(context.outline);
    if (number < 0) {
        outcome.refusal = Refusal::because("every instrument number 01..7F is taken");
        return;
    }
    insertSection(context.outline, SectionKind::Instrument, static_cast<uint8_t>(number),
                  newInstrumentLines(static_cast<uint8_t>(number)), change);
    outcome.made = number;
}

// Copies the section as text and not as a record, so comments, spacing and even faults inside it
// come along; just the number in the header changes.
void plan(const PlanContext& context, const CloneInstrument& command, TextChange& change,
          EditOutcome& outcome) {
    const Section* source = context.outline.instrument(command.number);
    const int number = freeInstrumentNumber(context.outline);
    if (source == nullptr || number < 0) {
        outcome.refusal = Refusal::because(
            source == nullptr ? "instrument " + hex2(command.number) + " is not written"
                              : std::string("every instrument number 01..7F is taken"));
        return;
    }
    insertSection(context.outline, SectionKind::Instrument, static_cast<uint8_t>(number),
                  copiedLines(context, *source, {{1, hex2(static_cast<uint8_t>(number))}}), change);
    outcome.made = number;
}

// Cells that name the instrument are left as they are; the sections of its number are all that
// goes.
void plan(const PlanContext& context, const DeleteInstrument& command, TextChange& change,
          EditOutcome& outcome) {
    const auto sections = sectionsOf(context.outline, SectionKind::Instrument, command.number);
    if (sections.empty()) {
        outcome.refusal =
            Refusal::because("instrument " + hex2(command.number) + " is not written");
    }
    eraseSections(context, sections, change);
}

// Everything is checked before the first change is planned, so a refusal leaves the change empty.
// The comments are held to one line each because a line end, or a line without ';', would put
// other source into the section.
void plan(const PlanContext& context, const PutInstrument& command, TextChange& change,
          EditOutcome& outcome) {
    const authoring::Instrument& instrument = command.instrument;
    if (instrument.number < 1 || instrument.number >= instrumentNumbers) {
        outcome.refusal = Refusal::because("an instrument is numbered 01..7F");
        return;
    }
    if (instrument.name.size() > 255) {
        outcome.refusal = Refusal::because("an instrument's name holds at most 255 bytes");
        return;
    }
    for (const std::string& comment : command.comments) {
        if (comment.empty() || comment[0] != ';' ||
            comment.find_first_of("\r\n") != std::string::npos) {
            outcome.refusal = Refusal::because("a comment is one line that starts with ';'");
            return;
        }
    }
    const std::vector<std::string> lines = linesOf(authoring::printInstrumentSection(instrument));
    // Set for a replaced section as well as for a new one, so the caller learns the number either
    // way.
    outcome.made = instrument.number;
    const Section* section = context.outline.instrument(instrument.number);
    if (section == nullptr) {
        std::vector<std::string> written = command.comments;
        written.insert(written.end(), lines.begin(), lines.end());
        insertSection(context.outline, SectionKind::Instrument, instrument.number, written, change);
        return;
    }
    // What an earlier put wrote right above the header says where the old one came from: it
    // gives way to the new comments. The author's own comments above stay.
    const std::vector<OutlineLine>& all = context.outline.lines();
    size_t from = section->headerLine;
    // Walks up from the header while the lines are an earlier put's, and stops at the first other
    // line or at the section's start. Put comments above one of the author's own lines therefore
    // stay.
    while (from > section->startLine && isPutComment(context, from - 1)) {
        --from;
    }
    const OutlineLine& last = all[lastContentLine(context.outline, *section)];
    std::vector<std::string> written = command.comments;
    written.insert(written.end(), lines.begin(), lines.end());
    std::string text;
    for (size_t i = 0; i < written.size(); ++i) {
        // The text's own line end goes between the lines and not after the last, whose line end
        // lies outside the range replaced below.
        text += (i == 0 ? "" : context.outline.lineEnd()) + written[i];
    }
    change.replace(all[from].start, last.end - all[from].start, text);
}

// The line end is outside the range replaced, so an empty text leaves an empty line and does not
// remove it. Refusing line ends in the new text keeps one line from becoming several.
void plan(const PlanContext& context, const ReplaceLine& command, TextChange& change,
          EditOutcome& outcome) {
    const std::vector<OutlineLine>& lines = context.outline.lines();
    if (command.line < 1 || command.line > lines.size()) {
        outcome.refusal = Refusal::because("the text has no line " + std::to_string(command.line));
        return;
    }
    if (command.text.find_first_of("\r\n") != std::string::npos) {
        outcome.refusal = Refusal::because("a line holds no line end");
        return;
    }
    const OutlineLine& line = lines[command.line - 1];
    change.replace(line.start, line.end - line.start, command.text);
}

}  // namespace editing
