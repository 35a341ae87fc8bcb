// What the source spellings mean in bytes, and where the dumper chooses the entry list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "authoring/tune_tempo.h"
#include "player/tune_player.h"

namespace {

std::vector<uint8_t> build(const std::string& source) {
    const authoring::BuildResult result = authoring::buildTune(source, "test.tune");
    EXPECT_FALSE(result.refusal) << result.refusal.reason;
    return result.image;
}

// The image of a tune whose only content is one pattern 0 block.
std::vector<uint8_t> patternImage(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> image(16, ' ');
    image.insert(image.end(), {0x21, 0x06, 0x00, 0x00, 0x00, 0x00});
    image.push_back(static_cast<uint8_t>(block.size()));
    image.push_back(0);
    image.insert(image.end(), block.begin(), block.end());
    image.insert(image.end(), {0xFF, 0xFF});
    return image;
}

std::string patternSource(const std::string& rows) {
    return "pattern 0\n" + rows;
}

TEST(SourceFormat, HeaderFieldsFillTheHeaderBytes) {
    const std::vector<uint8_t> image = build(
        "tune\n  signature \"sig\"\n  speed 6\n  rate 131\n  slow-timing on\n"
        "  flag-bit-7 on\n  description \"A\\x01\"\n  pattern-list-end 64\n  riff-list-end 3A\n");
    std::vector<uint8_t> expected = {'s', 'i', 'g', ' ', ' ', ' ', ' ', ' ',  ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x21, 0xE6,
                                     131, 0,   'A', 1,   0,   0,   0,   0x64, 0x3A};
    EXPECT_EQ(image, expected);
}

TEST(SourceFormat, NoteNamesAreSoundingPitches) {
    // C-4 is note 12 of block 3; C#4 starts block 4; === is a key off; %3D any other note value.
    const std::vector<uint8_t> image = build(patternSource(
        "00 : 0 C-4 .. .... , 1 C#4 .. .... , 2 B-3 .. .... , 3 === .. .... , 4 %3D .. ....\n"));
    EXPECT_EQ(image,
              patternImage({0x80, 0x40, 0x3C, 0x41, 0x41, 0x42, 0x3B, 0x43, 0x0F, 0xC4, 0x3D}));
}

TEST(SourceFormat, InstrumentColumnSpellings) {
    const std::vector<uint8_t> image = build(
        patternSource("00 | A-4 05 .... | A-4 ++ .... | A-4 +05 .... | ... 00 .... | | | | | \n"));
    EXPECT_EQ(image,
              patternImage({0x80, 0x60, 0x49, 0x05, 0x41, 0xC9, 0x62, 0xC9, 0x05, 0xA3, 0x00}));
}

TEST(SourceFormat, CommandsAreTwoHexBytes) {
    const std::vector<uint8_t> image = build(patternSource("3F | | | | | | | | | ... .. 0D00\n"));
    EXPECT_EQ(image, patternImage({0xBF, 0x98, 0x0D, 0x00}));
}

TEST(SourceFormat, InstrumentFieldsFillTheRecord) {
    const std::vector<uint8_t> image = build(
        "instrument 0E \"Organ\"\n  algorithm 6\n  panning left right\n  feedback 3 12\n"
        "  detune 2\n  riff-speed 1\n  volume 48\n"
        "  op 1 TVSK 15 3 63 15 14 13 12 7\n  op 4 .... 1 0 0 0 0 0 0 0\n");
    std::vector<uint8_t> expected(16, ' ');
    expected.insert(expected.end(),
                    {0x21, 0x06, 0x00, 0x0E, 5, 'O', 'r', 'g', 'a', 'n',
                     // algorithm 6, second half output A only, first half B only
                     0x06 | 2 << 3 | 1 << 5, 0xC3, 0x21, 48, 0xFF, 0xFF, 0xFE, 0xDC, 0x07, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(image, expected);
}

TEST(SourceFormat, RowsCanBeLeftOutAndCommentsAreIgnored) {
    const std::string tidy = patternSource("02 | C-4 ++ .... | | | | | | | |\n");
    const std::string loose =
        "; a comment\npattern 0 ; the only one\n"
        "00 | ... .. .... |||||||| \n"
        "02 | C-4 ++ .... | ... .. .... | | | | | | |  ; the note\n";
    EXPECT_EQ(build(tidy), build(loose));
}

// Cells after a row's last written one are empty, and a list entry names its channel as the
// grid counts it; the older spelling, the entry's column digit, builds the same bytes.
TEST(SourceFormat, OneRowHasSeveralSpellings) {
    const std::string full = "00 | ... .. .... | ... .. .... | C-4 01 .... | | | | | | \n";
    const char* const same[] = {
        "00 | | | C-4 01 ....\n",
        "00 | | | C-4 01 .... |\n",
        "00 : ch3 C-4 01 ....\n",
        "00 : 2 C-4 01 ....\n",
    };
    const std::vector<uint8_t> expected = build(patternSource(full));
    EXPECT_EQ(expected, patternImage({0x80, 0xE2, 0x3C, 0x01}));
    for (const char* row : same) {
        EXPECT_EQ(build(patternSource(row)), expected) << row;
    }
}

TEST(SourceFormat, NotesRunFromCSharp0ToC8) {
    EXPECT_EQ(build(patternSource("00 | C#0 .. ....\n")), patternImage({0x80, 0xC0, 0x01}));
    EXPECT_EQ(build(patternSource("00 | C-1 .. ....\n")), patternImage({0x80, 0xC0, 0x0C}));
    EXPECT_EQ(build(patternSource("00 | C-8 .. ....\n")), patternImage({0x80, 0xC0, 0x7C}));
}

// The header from the version byte to the description's 0 byte, of a tune whose only other
// content is pattern 0 with one empty entry: 9 bytes of lists follow it.
std::vector<uint8_t> headerOf(const std::string& fields) {
    const std::vector<uint8_t> image =
        build("tune\n" + fields + "pattern 0\n00 : ch1 ... .. ....\n");
    return std::vector<uint8_t>(image.begin() + 16, image.end() - 9);
}

TEST(SourceFormat, TempoBuildsTheRateFieldOfItsTickRate) {
    struct Tempo {
        const char* fields;
        uint16_t rate;
    };
    const Tempo tempos[] = {
        {"tempo 52 ticks-per-second\n", 130},
        {"tempo 130 bpm\n", 130},  // 130 beats of 4 rows of 6 ticks: 52 ticks a second
        {"speed 3\ntempo 130 bpm 8 rows-per-beat\n", 130},
        {"tempo 125 bpm\n", 125},
        {"speed 4\ntempo 90 bpm 3 rows-per-beat\n", 45},  // 18 ticks a second
        {"tempo 51 ticks-per-second\n", 128},
        {"tempo 6553 ticks-per-second\n", 16383},
    };
    for (const Tempo& tempo : tempos) {
        const std::vector<uint8_t> header = headerOf(tempo.fields);
        ASSERT_GE(header.size(), 4u) << tempo.fields;
        EXPECT_EQ(header[1] & 0x20, 0x20) << tempo.fields;
        EXPECT_EQ(header[2] | header[3] << 8, tempo.rate) << tempo.fields;
    }
    // The same header as the rate field written out.
    EXPECT_EQ(headerOf("tempo 130 bpm\n"), headerOf("rate 130\n"));
}

// The beat is the views' and not the image's: a source says it with `beat`, or with its tempo's
// rows a beat, and the image is the same with it or without.
TEST(SourceFormat, TheBeatIsSaidBesideTheImage) {
    struct Beat {
        const char* fields;
        uint8_t rows;
    };
    const Beat beats[] = {
        {"rate 131\n", 0},
        {"rate 131\nbeat 3\n", 3},
        {"tempo 130 bpm\n", 4},
        {"speed 3\ntempo 130 bpm 8 rows-per-beat\n", 8},
        {"speed 3\ntempo 130 bpm 8 rows-per-beat\nbeat 16\n", 16},
        {"beat 12\ntempo 52 ticks-per-second\n", 12},
    };
    for (const Beat& beat : beats) {
        const std::string source = std::string("tune\n") + beat.fields + "order 0\n";
        const authoring::BuildResult built = authoring::buildTune(source, "beat.tune");
        ASSERT_FALSE(built.refusal) << built.refusal.reason;
        EXPECT_EQ(built.beatRows, beat.rows) << beat.fields;
    }
    EXPECT_EQ(build("tune\nrate 131\nbeat 3\norder 0\n"), build("tune\nrate 131\norder 0\n"));
}

// Of the rate fields that give a tick rate, the tempo takes the smallest: load plays that rate
// from it, and one less would play a slower one.
TEST(SourceFormat, TheRateFieldOfEveryTickRateLoadsToIt) {
    std::vector<uint8_t> image = build("tune\nrate 0\npattern 0\n00 : ch1 ... .. ....\n");
    auto loaded = [&image](uint32_t rate) {
        image[18] = static_cast<uint8_t>(rate & 0xFF);
        image[19] = static_cast<uint8_t>(rate >> 8);
        TunePlayer player;
        player.load(
            image.data(), [](void*, uint16_t, uint8_t) {}, nullptr);
        return player.tickRate;
    };
    for (uint32_t ticks = authoring::minTicksPerSecond; ticks <= authoring::maxTicksPerSecond;
         ticks = ticks < 200 || ticks + 97 > authoring::maxTicksPerSecond ? ticks + 1
                                                                          : ticks + 97) {
        const uint16_t rate = authoring::rateFieldFor(ticks);
        EXPECT_EQ(loaded(rate), static_cast<int16_t>(ticks)) << ticks;
        EXPECT_LT(loaded(rate - 1u), static_cast<int16_t>(ticks)) << ticks;
    }
}

TEST(SourceFormat, TitleAndAuthorShareTheDescription) {
    struct Credits {
        const char* fields;
        std::string description;
    };
    const Credits credits[] = {
        {"title \"Lanterns\"\nauthor \"A. Writer\"\n", "Lanterns\nA. Writer"},
        {"title \"Lanterns\"\n", "Lanterns"},
        {"author \"A. Writer\"\n", "\nA. Writer"},
        {"description \"Lanterns\\x0AA. Writer\"\n", "Lanterns\nA. Writer"},
    };
    for (const Credits& c : credits) {
        const std::vector<uint8_t> header = headerOf(std::string("rate none\n") + c.fields);
        ASSERT_GE(header.size(), 2u) << c.fields;
        EXPECT_EQ(std::string(header.begin() + 2, header.end() - 1), c.description) << c.fields;
    }
}

// A pattern shorter than 64 rows ends with a line jump to row 00 on its last row, after the
// row's own cells; a row that jumps already keeps its own jump. The dump gives the length back.
TEST(SourceFormat, AShortPatternEndsWithAJumpOnItsLastRow) {
    struct Short {
        const char* rows;
        std::vector<uint8_t> block;
    };
    const Short patterns[] = {
        {"00 | C-4 01 ....\n", {0x00, 0xE0, 0x3C, 0x01, 0x8F, 0x90, 0x0D, 0x00}},
        {"0F | | C-4 01 0C20\n", {0x8F, 0x71, 0x3C, 0x01, 0x0C, 0x20, 0x90, 0x0D, 0x00}},
        {"0F | | ... .. 0D08\n", {0x8F, 0x91, 0x0D, 0x08}},
        {"", {0x8F, 0x90, 0x0D, 0x00}},
    };
    for (const Short& p : patterns) {
        const std::vector<uint8_t> image = build("pattern 0 rows 16\n" + std::string(p.rows));
        EXPECT_EQ(image, patternImage(p.block)) << p.rows;
        const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
        ASSERT_FALSE(dump.refusal) << dump.refusal.reason;
        EXPECT_NE(dump.source.find("pattern 0 rows 16\n"), std::string::npos) << dump.source;
        EXPECT_EQ(dump.source.find("\n10 "), std::string::npos) << "rows past 0F:\n" << dump.source;
    }
}

// And it plays as long as it says: with the order list 0 1, position 1 comes after 16 rows.
TEST(SourceFormat, AShortPatternPlaysItsRows) {
    const std::vector<uint8_t> image = build(
        "tune\n  speed 2\norder 0 1\npattern 0 rows 16\n00 | C-4 .. ....\n"
        "pattern 1\n00 | D-4 .. ....\n");
    TunePlayer player;
    player.load(
        image.data(), [](void*, uint16_t, uint8_t) {}, nullptr);
    // Row 0F plays on tick 31, and position 1 follows at once, for its row 00 on tick 33.
    for (int tick = 1; tick <= 30; ++tick) {
        player.tick();
        EXPECT_EQ(player.orderIndex, 0) << tick;
    }
    player.tick();
    EXPECT_EQ(player.orderIndex, 1);
    EXPECT_EQ(player.line, 0);
}

// A pattern with no rows written is 64 rows of silence, as a new tune's first pattern is: the
// format has no empty block, so it is built as the ending jump alone on row 3F, where the
// pattern ends anyway, and dumped back as empty rows. A riff with no rows is still refused.
TEST(SourceFormat, APatternOfNoRowsIsSixtyFourRowsOfSilence) {
    EXPECT_EQ(build("pattern 0\n"), patternImage({0xBF, 0x90, 0x0D, 0x00}));
    EXPECT_EQ(build("pattern 0\n; nothing yet\n3F | | | | | | | | |\n"),
              patternImage({0xBF, 0x90, 0x0D, 0x00}));
    const std::vector<uint8_t> image =
        build("tune\n  speed 2\norder 0 1\npattern 0\n\npattern 1\n00 | D-4 .. ....\n");
    const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
    ASSERT_FALSE(dump.refusal) << dump.refusal.reason;
    EXPECT_EQ(dump.source.find("0D00"), std::string::npos) << dump.source;
    EXPECT_EQ(build(dump.source), image);

    TunePlayer player;
    player.load(
        image.data(), [](void*, uint16_t, uint8_t) {}, nullptr);
    // Row 3F plays on tick 127, and position 1 follows at once.
    for (int tick = 1; tick <= 126; ++tick) {
        player.tick();
        ASSERT_EQ(player.orderIndex, 0) << tick;
    }
    player.tick();
    EXPECT_EQ(player.orderIndex, 1);
    EXPECT_EQ(player.line, 0);

    EXPECT_TRUE(authoring::buildTune("riff 1 channel 1\n", "test.tune").refusal);
}

TEST(SourceFormat, BlocksLongerThanTheFormatAllowsAreRefused) {
    // 64 rows of 103 five-byte entries: 64 * (1 + 103 * 5) = 33024 bytes, past 32767.
    std::string rows;
    for (int line = 0; line < 64; ++line) {
        rows += "0123456789ABCDEF"[line >> 4];
        rows += "0123456789ABCDEF"[line & 15];
        rows += " :";
        for (int e = 0; e < 103; ++e)
            rows += std::string(e == 0 ? " " : " , ") + "1 C-4 01 0C20";
        rows += "\n";
    }
    const authoring::BuildResult result = authoring::buildTune("\n" + patternSource(rows), "long");
    EXPECT_TRUE(result.refusal);
    EXPECT_EQ(result.refusal.line, 2);
    EXPECT_NE(result.refusal.reason.find("at most 32767 bytes"), std::string::npos)
        << result.refusal.reason;
}

struct DumpCase {
    const char* what;
    std::vector<uint8_t> block;
    const char* row;  // the dumped row of line 0, after "00 "
};

TEST(SourceFormat, DumperUsesTheEntryListOnlyWhereTheGridCannotSayIt) {
    const DumpCase cases[] = {
        {"rising columns", {0x80, 0x41, 0x3C, 0xC5, 0x3C}, "| ... .. .... | C-4 .. .... |"},
        {"falling columns", {0x80, 0x45, 0x3C, 0xC1, 0x3C}, ": ch6 C-4 .. .... , ch2 C-4 .. ...."},
        {"a repeated column",
         {0x80, 0x41, 0x3C, 0xC1, 0x41},
         ": ch2 C-4 .. .... , ch2 C#4 .. ...."},
        {"an empty entry", {0x80, 0x83}, ": ch4 ... .. ...."},
        {"column 9, past the channels", {0x80, 0xC9, 0x3C}, ": ch10 C-4 .. ...."},
    };
    for (const DumpCase& c : cases) {
        const std::vector<uint8_t> image = patternImage(c.block);
        const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
        ASSERT_FALSE(dump.refusal) << c.what;
        const size_t at = dump.source.find("\n00 ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(dump.source.compare(at + 4, std::string(c.row).size(), c.row), 0)
            << c.what << ":\n"
            << dump.source.substr(at, 140);
    }
}

TEST(SourceFormat, ChannelRiffEntriesKeepTheirFreeBits) {
    // Column 5 with the last-entry bit clear: the grid's riff column is 0 with the bit set.
    const std::vector<uint8_t> image =
        build("riff 2 channel 3\n00 : 5~ C-4 ++ ....\n01 | === .. ....\n");
    std::vector<uint8_t> expected(16, ' ');
    expected.insert(expected.end(), {0x21, 0x06, 0x00, 0x00, 0x00, 0xFF, 0x23, 6, 0, 0x00, 0x45,
                                     0xBC, 0x81, 0xC0, 0x0F, 0xFF});
    EXPECT_EQ(image, expected);
    const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
    EXPECT_NE(dump.source.find("00 : 5~ C-4 ++ ....\n01 | === .. ....\n"), std::string::npos)
        << dump.source;
}

}  // namespace
