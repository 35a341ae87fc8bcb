/*
 * Puts a cell's commands into words in two ways: a fixed table laid out as wrapped help lines for
 * a given width, and a one-line description of a single command with its actual parameter and the
 * place it stands in. The two share no data: the table holds finished sentences, while
 * describeCommand works its text out from the parameter. A change in what a command means
 * therefore has to be made in both, and a new command needs a table entry as well as a case.
 */
#include "playback/view/command_reference.h"

#include <cstdio>

namespace {

// Two upper-case digits of the low byte; higher bits are dropped, so the result is two characters
// long for any value.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

bool inInstrumentRiff(NoteSource source) {
    return source == NoteSource::InstrumentRiff;
}

// A volume slide's parameter as the player reads it: a signed byte below 50 is subtracted from
// the volume every tick, 50..127 adds parameter - 50.
std::string volumeSlide(uint8_t parameter) {
    const auto slide = static_cast<int8_t>(parameter);
    if (slide == 0) {
        return "no volume slide";
    }
    if (slide < 50) {
        // The minus sign acts on an int, so even 80 (-128) negates without overflow and reads as
        // up 80; F0 is -16 and reads as up 10.
        return slide > 0 ? "volume slide down " + hex2(parameter) + " a tick"
                         : "volume slide up " + hex2(static_cast<unsigned>(-slide)) + " a tick";
    }
    // 50 is hex 32, the point where the upward range starts from zero: 33 is up 01 and 7F is up
    // 4D.
    return parameter == 50 ? "no volume slide"
                           : "volume slide up " + hex2(parameter - 50u) + " a tick";
}

// Riff R of channel C, from the decimal digits of the parameter's value.
std::string riffStart(uint8_t parameter, bool transposed) {
    // The split is decimal although the parameter is shown in hex: 1D is 29, so riff 2 of channel
    // 9. A last digit of 0 stops the riff, and so does anything from 100 (hex 64) up, where the
    // riff number would have two digits.
    const unsigned riff = parameter / 10u;
    const unsigned channel = parameter % 10u;
    if (channel == 0 || riff > 9) {
        return "stop the channel's riff";
    }
    return "start riff " + std::to_string(riff) + " of channel " + std::to_string(channel) +
           (transposed ? ", transposed to the note" : "");
}

// Keeps the description and adds a remark when the cell stands anywhere but in an instrument riff,
// so the reader still learns what the command would do there.
std::string onlyInInstrumentRiffs(const std::string& what, NoteSource source) {
    return inInstrumentRiff(source) ? what : what + " (only in an instrument riff: no effect here)";
}

}  // namespace

const std::vector<CommandHelp>& commandReference() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<CommandHelp> reference = {
        {0x01,
         "pitch slide up by PP F-number steps a tick (PP is a signed byte: 80..FF slide down)"},
        {0x02, "pitch slide down by PP F-number steps a tick (81..FF slide up by 100 - PP)"},
        {0x03,
         "tone slide (portamento) toward the cell's note at PP steps a tick (00 keeps the "
         "speed); the cell strikes no note and loads no instrument"},
        {0x05,
         "the volume slide of 0A with PP, and the tone slide goes on (PP, when not 00, is also "
         "its speed)"},
        {0x0A,
         "volume slide: PP 00..31 slides down by PP a tick, 32..7F up by PP - 32, 80..FF up by "
         "100 - PP"},
        {0x0C, "volume 00..40 (40 is full; more is 40)"},
        {0x0D,
         "in a pattern: end the pattern after this row; the next one starts at row PP (40..FF: "
         "no jump). In a riff, as the first cell of a row: a jump to row PP that takes that "
         "row's place"},
        {0x0F, "ticks per row (00: 256); in a riff, that riff's ticks per row (00 stops it)"},
        {0x12, "in an instrument riff: play the cell's note untransposed"},
        {0x16, "in an instrument riff: the operator's frequency multiplier, 0..F"},
        {0x1B,
         "start riff R of channel C on this channel, PP the two decimal digits R C written in "
         "hex (riff 2 of channel 9 is 29: 1B1D); C 0 (1B00) stops the channel's riff"},
        {0x1D, "as 1B, with the riff transposed to the cell's note"},
        {0x1E,
         "in an instrument riff: feedback, PP / 10 the half (0 operators 1-2, 1 operators 3-4), "
         "PP % 10 the value 0..7, PP's decimal digits written in hex"},
        {0x1F, "in an instrument riff: the operator's level, 00 silent to 3F loudest"},
    };
    return reference;
}

const char* commandReferenceIntro() {
    return "A cell's command is CCPP: command CC with parameter PP, both in hex. Slides last for "
           "the row that gives them; any other command does nothing.";
}

std::vector<PageLine> commandReferenceLines(size_t width) {
    std::vector<PageLine> lines;
    for (const std::string& line : wrappedText(commandReferenceIntro(), width)) {
        lines.push_back({line});
    }
    lines.push_back({});
    // All keys are made before the first c_str() is taken: a growing vector moves its strings,
    // which can invalidate pointers to their text. The vector also has to outlive the tableLines
    // call below, since the rows are given those pointers.
    std::vector<std::string> keys;
    for (const CommandHelp& command : commandReference()) {
        keys.push_back(hex2(command.number) + "PP");
    }
    std::vector<KeyHelp> rows;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Keys and table entries are paired by index, so both loops must go through the table in
        // the same order.
        rows.push_back({keys[i].c_str(), commandReference()[i].does});
    }
    for (PageLine& line : tableLines(rows, width)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// The result reads "CCPP: text", but command 00 gives an empty string whatever its parameter, so a
// caller can take empty as nothing to show.
std::string describeCommand(uint8_t command, uint8_t parameter, NoteSource source) {
    const std::string pp = hex2(parameter);
    std::string what;
    switch (command) {
        case 0x00:
            return "";
        case 0x01:
        case 0x02: {
            int step = static_cast<int8_t>(parameter);
            if (command == 0x02) {
                // Narrowed again after the sign change, so 80 stays -128: 0280 reads as a slide
                // down by 80, just as 0180 does, while 02FF reads as up 01.
                step = static_cast<int8_t>(-step);
            }
            what = step == 0 ? "no pitch slide"
                   : step > 0
                       ? "pitch slide up " + hex2(static_cast<unsigned>(step)) + " a tick"
                       : "pitch slide down " + hex2(static_cast<unsigned>(-step)) + " a tick";
            break;
        }
        case 0x03:
            what = parameter == 0 ? "tone slide toward the note at the speed it had"
                                  : "tone slide toward the note, " + pp + " a tick";
            break;
        case 0x05:
            what = volumeSlide(parameter) + ", the tone slide going on";
            break;
        case 0x0A:
            what = volumeSlide(parameter);
            break;
        case 0x0C:
            // Values above 40 are shown as the 40 they act as: 0C50 reads "volume 40 of 40".
            what = "volume " + hex2(parameter > 0x40 ? 0x40 : parameter) + " of 40";
            break;
        case 0x0D:
            // The limit of 40 is applied to patterns only; in a riff the row is shown as given.
            if (source != NoteSource::Pattern) {
                what = "as a row's first cell, a jump to row " + pp;
            } else {
                what = parameter < 0x40 ? "end the pattern; the next starts at row " + pp
                                        : "no jump (rows end at 3F)";
            }
            break;
        case 0x0F:
            // Zero has two meanings: 0F00 stops a riff, but in a pattern it counts as 256 ticks.
            // The count is printed in decimal, so 0F10 reads as 16 ticks a row.
            what = parameter == 0 && source != NoteSource::Pattern
                       ? "stop this riff"
                       : std::to_string(parameter == 0 ? 256 : parameter) + " ticks a row" +
                             (source == NoteSource::Pattern ? "" : " in this riff");
            break;
        case 0x12:
            what = onlyInInstrumentRiffs("the note untransposed", source);
            break;
        case 0x16:
            // Only the low four bits count, and substr(1) drops the leading zero hex2 puts before
            // them: 1624 reads as multiplier 4.
            what = onlyInInstrumentRiffs("operator multiplier " + hex2(parameter & 0x0Fu).substr(1),
                                         source);
            break;
        case 0x1B:
        case 0x1D:
            what = riffStart(parameter, command == 0x1D);
            break;
        case 0x1E:
            // Tens choose the half and units the value, in decimal: 11 is 17, so value 7 on
            // operators 3-4. The units are then cut to three bits, so 8 and 9 read as 0 and 1.
            // From 20 (hex 14) up no half is named.
            what = parameter / 10u > 1
                       ? "feedback of no half (PP / 10 is 0 or 1)"
                       : "feedback " + std::to_string(parameter % 10u & 7u) + " on operators " +
                             (parameter / 10u == 0 ? "1-2" : "3-4");
            what = onlyInInstrumentRiffs(what, source);
            break;
        case 0x1F:
            // The top two bits are masked off, so 1F40 reads as level 00.
            what = onlyInInstrumentRiffs("operator level " + hex2(parameter & 0x3Fu) + " of 3F",
                                         source);
            break;
        default:
            what = "no such command: nothing happens";
            break;
    }
    return hex2(command) + pp + ": " + what;
}
