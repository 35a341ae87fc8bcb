// The effect reference the view and the editor show is the one docs/tune-source.md tables, word
// for word; the editor's status line reads a command's parameter as the player does.
#include "playback/view/command_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(CommandReference, IsTheTableOfTheSourceDocs) {
    std::ifstream in(FMTUNE_SOURCE_DIR "/docs/tune-source.md");
    ASSERT_TRUE(in);
    std::ostringstream docs;
    docs << in.rdbuf();
    const std::string text = docs.str();
    size_t rows = 0;
    for (size_t at = text.find("\n| `"); at != std::string::npos; at = text.find("\n| `", at + 1)) {
        // The text searched for is four characters long and the two digits follow it, so the
        // closing backtick stands at offset 6. A row whose code isn't two characters long is not
        // counted.
        if (text.compare(at + 6, 4, "` | ") == 0) {
            ++rows;
        }
    }
    for (const CommandHelp& command : commandReference()) {
        char row[16];
        std::snprintf(row, sizeof row, "\n| `%02X` | ", command.number);
        // The leading newline and the closing bar pin down the whole row, so a description that is
        // merely part of a longer one doesn't match. The failure message skips the newline with
        // row + 1.
        EXPECT_NE(text.find(row + std::string(command.does) + " |\n"), std::string::npos)
            << row + 1 << command.does;
    }
    // Every row of the docs' command table is one of the reference's, and only those.
    EXPECT_EQ(rows, commandReference().size());
}

TEST(CommandReference, DescribesTheCommandWithItsParameterReadAsThePlayerReadsIt) {
    const NoteSource pattern = NoteSource::Pattern;
    const NoteSource instrumentRiff = NoteSource::InstrumentRiff;
    // In the slides, parameters such as FE read as negative and turn the direction round: FE is
    // -2, so 01FE slides down 02. Riff starts split the parameter in decimal, tens for the riff
    // and units for the channel: 1D is 29, riff 2 of channel 9. Volume is held to 40, so 7F is
    // described as 40.
    const struct {
        uint8_t command;
        uint8_t parameter;
        // Where a command stands can change its description: 0F00 stops the riff when it is in an
        // instrument riff, and 1F20 is said to have no effect in a pattern.
        NoteSource source;
        const char* said;
    } cases[] = {
        {0x01, 0x04, pattern, "0104: pitch slide up 04 a tick"},
        {0x01, 0xFE, pattern, "01FE: pitch slide down 02 a tick"},
        {0x02, 0x10, pattern, "0210: pitch slide down 10 a tick"},
        {0x02, 0xFF, pattern, "02FF: pitch slide up 01 a tick"},
        {0x03, 0x00, pattern, "0300: tone slide toward the note at the speed it had"},
        {0x0A, 0x05, pattern, "0A05: volume slide down 05 a tick"},
        {0x0A, 0x3C, pattern, "0A3C: volume slide up 0A a tick"},  // 60 - 50
        {0x0A, 0xFE, pattern, "0AFE: volume slide up 02 a tick"},
        {0x05, 0x32, pattern, "0532: no volume slide, the tone slide going on"},
        {0x0C, 0x20, pattern, "0C20: volume 20 of 40"},
        {0x0C, 0x7F, pattern, "0C7F: volume 40 of 40"},
        {0x0D, 0x10, pattern, "0D10: end the pattern; the next starts at row 10"},
        {0x0D, 0x40, pattern, "0D40: no jump (rows end at 3F)"},
        {0x0D, 0x02, NoteSource::ChannelRiff, "0D02: as a row's first cell, a jump to row 02"},
        {0x0F, 0x03, pattern, "0F03: 3 ticks a row"},
        {0x0F, 0x00, instrumentRiff, "0F00: stop this riff"},
        {0x1B, 0x1D, pattern, "1B1D: start riff 2 of channel 9"},
        {0x1D, 0x0B, pattern, "1D0B: start riff 1 of channel 1, transposed to the note"},
        {0x1B, 0x14, pattern, "1B14: stop the channel's riff"},  // 20: channel 0
        {0x1E, 0x0B, instrumentRiff, "1E0B: feedback 1 on operators 3-4"},
        {0x1F, 0x3F, instrumentRiff, "1F3F: operator level 3F of 3F"},
        {0x1F, 0x20, pattern,
         "1F20: operator level 20 of 3F (only in an instrument riff: no "
         "effect here)"},
        {0x42, 0x00, pattern, "4200: no such command: nothing happens"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeCommand(c.command, c.parameter, c.source), c.said);
    }
    // Command 0 with parameter 0 gives no text at all, unlike the unknown 42 above, which is
    // described as doing nothing.
    EXPECT_EQ(describeCommand(0, 0, pattern), "");
}

}  // namespace
