// An instrument's fields, each a word of its line, changed where it stands; a field the section
// does not give gets a line of its own.
#include <algorithm>
#include <cstdio>

#include "authoring/source_syntax.h"
#include "editing/commands/command_plans.h"
#include "editing/commands/instrument_values.h"
#include "editing/text/section_text.h"

namespace editing {

namespace {

using authoring::syntax::hex2;

// Word indexes count from the keyword, and an operator's line begins with two words, `op` and its
// number. That puts the flags at word 2, the multiplier at word 3 and the wave at word 10, which
// makes 11 words in all.
struct FieldPlace {
    std::string line;  // the field's keyword, "op 2" for an operator
    size_t word = 1;   // its word on that line
    size_t words = 2;  // the words a well-formed line has
    int flag = -1;     // an operator flag: its place in the flags word
};

// Relies on the declaration order of InstrumentField: the four flags from Tremolo to KeyScaleRate
// and the eight numbers from Multiplier to Wave must stay in the order their columns have on an
// operator line.
FieldPlace placeOf(InstrumentField field, uint8_t op) {
    switch (field) {
        case InstrumentField::Algorithm:
            return {"algorithm", 1, 2};
        case InstrumentField::Panning12:
            return {"panning", 1, 3};
        case InstrumentField::Panning34:
            return {"panning", 2, 3};
        case InstrumentField::Feedback12:
            return {"feedback", 1, 3};
        case InstrumentField::Feedback34:
            return {"feedback", 2, 3};
        case InstrumentField::Detune:
            return {"detune", 1, 2};
        case InstrumentField::RiffSpeed:
            return {"riff-speed", 1, 2};
        case InstrumentField::Volume:
            return {"volume", 1, 2};
        default:
            break;
    }
    const std::string name = "op " + std::to_string(op);
    // The switch has dealt with the fields before Tremolo, so this test leaves the four flags.
    // Vibrato is one past Tremolo, which gives flag 1, the second character of the flags word.
    if (field <= InstrumentField::KeyScaleRate) {
        return {name, 2, 11, static_cast<int>(field) - static_cast<int>(InstrumentField::Tremolo)};
    }
    // The numbers follow the flags word: Multiplier gives 0 + 3 = word 3, and Wave, seven fields
    // later, gives word 10.
    return {name, static_cast<size_t>(field) - static_cast<size_t>(InstrumentField::Multiplier) + 3,
            11};
}

std::string valueText(InstrumentField field, unsigned value) {
    if (field == InstrumentField::Panning12 || field == InstrumentField::Panning34) {
        return authoring::syntax::panningName(static_cast<uint8_t>(value));
    }
    return std::to_string(value);
}

// The whole line for a field the section lacks or cannot read, the others at their defaults.
std::string freshLine(const FieldPlace& place, InstrumentField field, unsigned value, uint8_t op) {
    // Eleven words mark an operator line. A flag's value also lands in fields[2], but that slot is
    // not printed; the flags string carries it instead.
    if (place.words == 11) {
        unsigned fields[11] = {};
        fields[place.word] = value;
        std::string flags = "....";
        if (place.flag >= 0 && value != 0) {
            flags[static_cast<size_t>(place.flag)] = "TVSK"[place.flag];
        }
        // Callers must have checked the value against fieldLimit and op against 1..4. With at most
        // three digits in a number the columns keep their widths and the line fits the buffer.
        char line[96];
        std::snprintf(line, sizeof line, "    op %u  %s  %3u %3u %5u %6u %5u %7u %7u %4u",
                      static_cast<unsigned>(op), flags.c_str(), fields[3], fields[4], fields[5],
                      fields[6], fields[7], fields[8], fields[9], fields[10]);
        return line;
    }
    std::string values[2] = {"0", "0"};
    // Panning is written by name, so the half that is not being set has to be a name as well,
    // where feedback can use 0.
    if (field == InstrumentField::Panning12 || field == InstrumentField::Panning34) {
        values[0] = values[1] = "both";
    }
    if (field == InstrumentField::Volume) {
        values[0] = "64";
    }
    values[place.word - 1] = valueText(field, value);
    return "    " + place.line + " " + values[0] + (place.words == 3 ? " " + values[1] : "");
}

// A word of an operator line keeps the column its right edge stands in, as the printer lines
// them up under their heading.
void replaceAligned(const PlanContext& context, const OutlineLine& line, const Word& word,
                    const std::string& value, TextChange& change) {
    // A shorter value is padded on the left: 15 replaced by 4 becomes ` 4`, and the right edge
    // stays put.
    const size_t width = word.end - word.at;
    if (value.size() <= width) {
        change.replace(word.at, width, std::string(width - value.size(), ' ') + value);
        return;
    }
    size_t spaces = 0;
    while (word.at - spaces > line.start && context.text[word.at - spaces - 1] == ' ') {
        ++spaces;
    }
    // A longer value takes over spaces on its left but leaves one as the separator. Replacing 0 by
    // 15 after three spaces takes one of them; after a single space it takes none, and the rest of
    // the line moves right.
    const size_t take = std::min(value.size() - width, spaces > 0 ? spaces - 1 : 0);
    change.replace(word.at - take, width + take, value);
}

// Stops before the section's riff, so a field added after this line still stands among the
// instrument's fields. Lines without words are passed over, and a section with a header alone
// gives the header.
size_t lastFieldLine(const SourceOutline& outline, const Section& section) {
    const size_t end = section.riffLine != noLine ? section.riffLine : section.endLine;
    size_t last = section.headerLine;
    for (size_t i = section.headerLine + 1; i < end; ++i) {
        if (!outline.lines()[i].words.empty()) {
            last = i;
        }
    }
    return last;
}

}  // namespace

void plan(const PlanContext& context, const SetInstrumentField& command, TextChange& change,
          EditOutcome& outcome) {
    const Section* section = context.outline.instrument(command.number);
    if (section == nullptr) {
        outcome.refusal =
            Refusal::because("instrument " + hex2(command.number) + " is not written");
        return;
    }
    // This check has to come before placeOf and freshLine, which use the value and the operator
    // number without testing them.
    if (command.value > fieldLimit(command.field) ||
        (isOperatorField(command.field) && (command.op < 1 || command.op > 4))) {
        outcome.refusal = Refusal::because(std::string(fieldName(command.field)) + " is 0.." +
                                           std::to_string(fieldLimit(command.field)));
        return;
    }
    const FieldPlace place = placeOf(command.field, command.op);
    const size_t index = context.outline.fieldLine(*section, place.line);
    const std::string fresh = freshLine(place, command.field, command.value, command.op);
    if (index == noLine) {
        insertLinesAfter(context.outline, lastFieldLine(context.outline, *section), {fresh},
                         change);
        return;
    }
    const OutlineLine& line = context.outline.lines()[index];
    // With another number of words the index in `place` may point at the wrong field, so the line
    // is replaced whole and its other fields go back to freshLine's defaults.
    if (line.words.size() != place.words) {
        change.replace(line.start, line.end - line.start, fresh);
        return;
    }
    const Word& word = line.words[place.word];
    if (place.flag >= 0) {
        // The other three flags are kept: setting Vibrato in `..S.` gives `.VS.`. A word that is
        // not four characters long is started again from all dots.
        std::string flags = word.text.size() == 4 ? word.text : std::string("....");
        flags[static_cast<size_t>(place.flag)] = command.value != 0 ? "TVSK"[place.flag] : '.';
        change.replace(word.at, word.end - word.at, flags);
    } else if (place.words == 11) {
        replaceAligned(context, line, word, valueText(command.field, command.value), change);
    } else {
        change.replace(word.at, word.end - word.at, valueText(command.field, command.value));
    }
}

void plan(const PlanContext& context, const RenameInstrument& command, TextChange& change,
          EditOutcome& outcome) {
    const Section* section = context.outline.instrument(command.number);
    if (section == nullptr) {
        outcome.refusal =
            Refusal::because("instrument " + hex2(command.number) + " is not written");
        return;
    }
    // Counted on the raw bytes, before quoting can make the name longer.
    if (command.name.size() > 255) {
        outcome.refusal = Refusal::because("an instrument's name has at most 255 bytes");
        return;
    }
    const OutlineLine& header = context.outline.lines()[section->headerLine];
    const std::string quoted =
        authoring::syntax::quote(authoring::Bytes(command.name.begin(), command.name.end()));
    // The header reads `instrument`, number, name. An existing string is replaced where it stands;
    // otherwise the name goes in right after the number, ahead of whatever else the line holds.
    if (header.words.size() >= 3 && header.words[2].kind == authoring::TokenKind::String) {
        const Word& name = header.words[2];
        change.replace(name.at, name.end - name.at, quoted);
    } else {
        change.insert(header.words[1].end, " " + quoted);
    }
}

}  // namespace editing
