/*
 * Supplies the fixed source text for a new tune and a new instrument. Both are ordinary source
 * lines laid out like the rest of a tune, so they can be edited afterwards by the same commands.
 * The tune comes back as one string ready to use, the instrument as separate lines for the
 * section-inserting code to place.
 */
#include "editing/commands/new_tune.h"

#include "authoring/source_syntax.h"

namespace editing {

namespace {

// Starts with a semicolon, so it is a comment in the source. Its column names end where the values
// below them end, and the operator lines must keep to those columns.
const char* const operatorHeading =
    "    ;     flags mul ksl level attack decay sustain release wave";

}  // namespace

std::string newTuneText() {
    const std::vector<std::string> lines = {
        "tune",
        "    title \"Untitled\"",
        "    speed 6                   ; ticks a row",
        "    tempo 125 bpm             ; four rows a beat: 50 ticks a second",
        "",
        "instrument 01 \"Bass\"",
        "    algorithm 0",
        "    feedback 5 0",
        "    volume 60",
        operatorHeading,
        "    op 1  ..S.    1   0     0     15     4       4       8    0",
        "    op 2  ..S.    1   0    16     15     5       6       8    0",
        "",
        "instrument 02 \"Kick drum\"",
        "    algorithm 0",
        "    feedback 4 0",
        "    volume 64",
        operatorHeading,
        "    op 1  ....    1   0     0     15     7      15       7    0",
        "    op 2  ....    1   0    14     15     8      15       8    0",
        "",
        "instrument 03 \"Snare drum\"",
        "    algorithm 0",
        "    feedback 7 0",
        "    volume 48",
        operatorHeading,
        "    op 1  ....    2   0     0     15     7      15       7    0",
        "    op 2  ....   15   0     0     15     7      15       7    0",
        "",
        "instrument 04 \"Closed hi-hat\"",
        "    algorithm 0",
        "    feedback 7 0",
        "    volume 36",
        operatorHeading,
        "    op 1  ....    4   0     2     15    10      15      10    0",
        "    op 2  ....   13   0     0     15     9      15      10    0",
        "",
        "order 0",
        "",
        "pattern 0",
    };
    std::string text;
    // Puts a line end after the last line too, so the text ends with a complete line.
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The number is written in hex in both the header and the name: 16 gives `instrument 10
// "Instrument 10"`. The lines carry no line ends.
std::vector<std::string> newInstrumentLines(uint8_t number) {
    const std::string hex = authoring::syntax::hex2(number);
    return {
        "instrument " + hex + " \"Instrument " + hex + "\"",
        "    algorithm 0",
        "    feedback 0 0",
        "    volume 64",
        operatorHeading,
        "    op 1  ..S.    1   0     0     15     4       6       8    0",
        "    op 2  ..S.    1   0    24     15     4       6       8    0",
    };
}

}  // namespace editing
