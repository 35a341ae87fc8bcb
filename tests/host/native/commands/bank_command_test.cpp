// fmtune bank as a user runs it: banks listed, converted between formats and to tune source and
// back, instruments taken into a tune's source, instruments extracted from a VGM export, and a
// bank that is cut short or too long refused in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/banks/bank_fixtures.h"
#include "tests/host/native/support/fmtune_process.h"

namespace {

using namespace bank_fixtures;

// Splits at newlines without returning them. A final newline adds no empty line, so "a\nb\n" and
// "a\nb" both give two lines and empty text gives none; tests can therefore compare the size with
// the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // When no newline is left, end is npos and the length is huge; substr cuts it to the rest
        // of the text.
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A voice whose channel byte holds only the feedback, in bits 1 to 3: feedback 3 gives 0x06. Bit 0
// stays clear, which is the FM connection, so listings call these voices FM. Feedback must be 0 to
// 7, or it spills into the bits above.
Voice fm(unsigned seed, unsigned feedback) {
    Voice voice = sampleVoice(seed, false);
    voice.channel = static_cast<uint8_t>(feedback << 1);
    return voice;
}

// An OP2 bank with three of its 175 records in use, shared by the tests below. The command line
// numbers records from 1, so indexes 0, 48 and 129 are instruments 1, 49 and 130. Records from
// index 128 on are drums, the first for key 35. The note offset and the detune are there to be
// lost in conversions, so changing them changes the expected messages.
Bytes smallOp2() {
    std::vector<Op2Record> records(175);
    for (Op2Record& r : records) {
        r.used = false;
    }
    // A record built here keeps the default of used, not the false set above, so assigning it is
    // what puts a place in use. Extra fields must be set after the assignment, which replaces the
    // whole record.
    const auto record = [](const std::string& name, const Voice& voice) {
        Op2Record r;
        r.name = name;
        r.one = voice;
        return r;
    };
    records[0] = record("Acoustic Grand", fm(1, 2));
    records[0].noteOffset = 12;
    records[48] = record("Strings", fm(2, 3));
    records[48].two = fm(3, 0);
    records[48].flags = 0x0004;
    records[48].fineTune = 122;                   // voice 2 six steps below: detune 6
    records[128 + 1] = record("Kick", fm(4, 7));  // key 36
    return op2(records);
}

TEST(BankCommand, ListShowsEachInstrumentWithItsPlaceAndSound) {
    ScratchDirectory dir;
    writeFile(dir.file("gm.op2"), smallOp2());
    const ProcessResult result = runFmtune({"bank", "list", dir.file("gm.op2")});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = linesOf(result.out);
    // One heading and three instruments; the 172 unused records get no line of their own.
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0],
              dir.file("gm.op2") + ": OP2 bank, 3 instruments (172 of 175 records unused)");
    // The 40 characters end inside the name, so this fixes the width of the number and place
    // columns as well as the text.
    EXPECT_EQ(lines[1].substr(0, 40), "    1  program 0             \"Acoustic G");
    EXPECT_NE(lines[2].find("   49  program 48            \"Strings\""), std::string::npos)
        << lines[2];
    // Feedback 3/0 comes from the two voices, fm(2, 3) and fm(3, 0), and detune 6 from 128 - 122.
    EXPECT_NE(lines[2].find("4-op  two FM pairs, feedback 3/0, detune 6; carrier "),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("  130  drum key 36           \"Kick\""), std::string::npos)
        << lines[3];
    EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(BankCommand, ConvertWritesTheFormatTheNameAsksForAndSaysWhatIsDropped) {
    ScratchDirectory dir;
    writeFile(dir.file("gm.op2"), smallOp2());
    const ProcessResult wopl =
        runFmtune({"bank", "convert", dir.file("gm.op2"), "-o", dir.file("gm.wopl")});
    ASSERT_EQ(wopl.status, 0) << wopl.err;
    // What the target format cannot hold is reported on standard error while the status stays 0: a
    // lossy conversion is still a success. The drum loses nothing and gets no line.
    EXPECT_EQ(linesOf(wopl.err),
              (std::vector<std::string>{"instrument 1 \"Acoustic Grand\": dropped note_offset=12",
                                        "instrument 49 \"Strings\": dropped detune=6"}));
    const ProcessResult listed = runFmtune({"bank", "list", dir.file("gm.wopl")});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("WOPL bank, 3 instruments"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("drum key 36           \"Kick\""), std::string::npos) << listed.out;

    // Into a 2-op bank of programs only: picked, the drum left out.
    const ProcessResult ibk = runFmtune(
        {"bank", "convert", dir.file("gm.op2"), "--pick", "1,49", "-o", dir.file("gm.ibk")});
    ASSERT_EQ(ibk.status, 0) << ibk.err;
    // The same instrument loses more here than in WOPL: its second voice goes too, because an IBK
    // instrument has one 2-op voice.
    EXPECT_NE(
        ibk.err.find("instrument 49 \"Strings\": dropped detune=6, operators 3-4 (algorithm 4 "
                     "needs more than one 2-op voice)"),
        std::string::npos)
        << ibk.err;
    const ProcessResult noPlace =
        runFmtune({"bank", "convert", dir.file("gm.op2"), "-o", dir.file("all.ibk")});
    // Without --pick the drum is included, and an IBK bank has no place for it. The whole
    // conversion fails instead of leaving the drum out unasked.
    EXPECT_EQ(noPlace.status, 1);
    EXPECT_NE(noPlace.err.find("instrument 130 (drum key 36) has no place in an IBK bank: --pick"),
              std::string::npos)
        << noPlace.err;
    // The failed conversion must not leave an all.ibk behind, not even an empty one.
    EXPECT_TRUE(filesIn(dir.path()) == (std::vector<std::string>{"gm.ibk", "gm.op2", "gm.wopl"}));
}

TEST(BankCommand, ABankThroughTuneSourceComesBackByteForByte) {
    ScratchDirectory dir;
    // Only every third place is filled, 14 of 40, so the gaps must survive the trip as well as the
    // sounds. An instrument that moved up into a free place would break the byte comparison at the
    // end.
    std::vector<IbkRecord> records(40);
    for (size_t i = 0; i < records.size(); i += 3) {
        records[i] = {"Pad " + std::to_string(i), sampleVoice(static_cast<unsigned>(i), false), {}};
    }
    const Bytes original = ibk(records);
    writeFile(dir.file("pads.ibk"), original);
    ASSERT_EQ(
        runFmtune({"bank", "convert", dir.file("pads.ibk"), "-o", dir.file("pads.tune")}).status,
        0);
    // Index 3 is number 4 in the bank and becomes instrument 04 in the source: the number carries
    // the place, and the name "Pad 3" still shows the index.
    const std::string source = textOf(readFile(dir.file("pads.tune")));
    EXPECT_NE(source.find("; from " + dir.file("pads.ibk") + " 4\ninstrument 04 \"Pad 3\""),
              std::string::npos)
        << source;
    // It builds on its own, and converts back.
    EXPECT_EQ(runFmtune({"build", dir.file("pads.tune"), "-o", dir.file("pads.bin")}).status, 0);
    const ProcessResult back =
        runFmtune({"bank", "convert", dir.file("pads.tune"), "-o", dir.file("again.ibk")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readFile(dir.file("again.ibk")), original);
}

TEST(BankCommand, TakeAddsAndReplacesInstrumentsKeepingTheRestOfTheSource) {
    ScratchDirectory dir;
    writeFile(dir.file("gm.op2"), smallOp2());
    // The odd spacing and the comment after "tune" are deliberate: they would vanish if the source
    // were parsed and printed again instead of being edited in place. The pattern plays instrument
    // 01, so a replacement must keep that number.
    const std::string song =
        "tune   ; mine\n"
        "    speed 3\n"
        "\n"
        "instrument 01 \"Old\"\n"
        "    op 1 ..S. 1 0 0 15 4 4 8 0\n"
        "\n"
        "order 0\n"
        "pattern 0 rows 1\n"
        "00 | C-4 01 ....\n";
    writeFile(dir.file("song.tune"), Bytes(song.begin(), song.end()));
    const ProcessResult took = runFmtune(
        {"bank", "take", dir.file("gm.op2"), "49", "1:01", "--into", dir.file("song.tune")});
    ASSERT_EQ(took.status, 0) << took.err;
    // Arguments are handled in the order given. A bare 49 gets a number not in use, 02, while 1:01
    // names its target and replaces what is there. Only the note offset is reported as dropped, so
    // the detune of "Strings" has a place in tune source.
    EXPECT_EQ(
        linesOf(took.out),
        (std::vector<std::string>{"took 49 \"Strings\" as instrument 02",
                                  "took 1 \"Acoustic Grand\" as instrument 01 in place of \"Old\"",
                                  "instrument 1 \"Acoustic Grand\": dropped note_offset=12"}));
    const std::string text = textOf(readFile(dir.file("song.tune")));
    // The first 27 characters are the two tune lines and the blank line after them (14 + 12 + 1).
    // The origin comment of the new instrument 01 must start right there, where the old one stood.
    EXPECT_EQ(text.substr(0, 27), song.substr(0, 27));
    EXPECT_EQ(text.substr(27, 20), "; from " + dir.file("gm.op2").substr(0, 13));
    // The last 41 characters are the row (17), the pattern line (17) and all but the first letter
    // of the order line.
    EXPECT_EQ(text.substr(text.size() - 41), song.substr(song.size() - 41));
    EXPECT_NE(text.find("; dropped: note_offset=12"), std::string::npos);
    EXPECT_EQ(runFmtune({"check", dir.file("song.tune")}).status, 0);

    // A source that is not there yet is made of the instruments.
    const ProcessResult fresh =
        runFmtune({"bank", "take", dir.file("gm.op2"), "130", "--into", dir.file("new.tune")});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const std::string made = textOf(readFile(dir.file("new.tune")));
    // Position 0 means that nothing comes before the instrument: no tune settings are made up for
    // the new source.
    EXPECT_EQ(
        made.find("; from " + dir.file("gm.op2") + " 130 (drum key 36)\ninstrument 01 \"Kick\""),
        0u)
        << made;
}

// Heard on the audio device (SDL's disk driver here): each instrument asked for in turn, named
// as it sounds; the end of standard input is no key.
TEST(BankCommand, PlaySoundsEachInstrumentInTurn) {
    ScratchDirectory dir;
    writeFile(dir.file("gm.op2"), smallOp2());
    const std::string capture = dir.file("capture.raw");
    const Environment disk = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}};
    const ProcessResult one = runFmtune({"bank", "play", dir.file("gm.op2"), "130"}, "", disk);
    ASSERT_EQ(one.status, 0) << one.err;
    const auto lines = linesOf(one.out);
    ASSERT_EQ(lines.size(), 1u) << one.out;
    EXPECT_NE(lines[0].find("\"Kick\""), std::string::npos) << lines[0];
    // Read before the next run, which is given the same capture file.
    const std::vector<uint8_t> sound = readFile(capture);
    // One byte other than zero is enough: the test asks whether anything sounded, not what it
    // sounded like.
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](uint8_t b) { return b != 0; }));
    const ProcessResult all = runFmtune({"bank", "play", dir.file("gm.op2")}, "", disk);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(linesOf(all.out).size(), 3u) << all.out;
    // Without a device, one line.
    const ProcessResult none = runFmtune({"bank", "play", dir.file("gm.op2"), "1"}, "",
                                         {{"SDL_AUDIODRIVER", "no-such-driver"}});
    // A missing device is a failure of the run, status 1, not a usage error, which would be 2.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err.rfind("fmtune bank play: no audio device", 0), 0u) << none.err;
}

TEST(BankCommand, ExtractFindsTheInstrumentsOfAnExport) {
    ScratchDirectory dir;
    // The log is made from the built-in tune on the spot, so a change to that tune's instruments
    // can change the counts expected below.
    ASSERT_EQ(runFmtune({"export", "-o", dir.file("builtin.vgm")}).status, 0);
    const ProcessResult found =
        runFmtune({"bank", "extract", dir.file("builtin.vgm"), "-o", dir.file("found.wopl")});
    ASSERT_EQ(found.status, 0) << found.err;
    const auto lines = linesOf(found.out);
    // One heading and 14 instruments.
    ASSERT_EQ(lines.size(), 15u) << found.out;
    EXPECT_NE(lines[0].find("register log, 14 instruments"), std::string::npos) << lines[0];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find(" together from ") != std::string::npos;
                            }),
              1);
    // Listing the written file shows that all 14 found instruments reached the bank and not just
    // the report.
    const ProcessResult listed = runFmtune({"bank", "list", dir.file("found.wopl")});
    EXPECT_NE(listed.out.find("WOPL bank, 14 instruments"), std::string::npos) << listed.out;
    // A tune is no log: its instruments are listed as they are.
    const ProcessResult tune =
        runFmtune({"bank", "extract", FMTUNE_EXAMPLES_DIR "/clockwork.tune"});
    EXPECT_EQ(tune.status, 1);
    EXPECT_NE(tune.err.find("not a register log"), std::string::npos) << tune.err;
}

TEST(BankCommand, ACutOrOverlongBankIsRefusedInOneLine) {
    ScratchDirectory dir;
    Bytes cut = smallOp2();
    // 9000 is 0x2328, the offset where the data ends and the first missing byte should be.
    cut.resize(9000);
    writeFile(dir.file("cut.op2"), cut);
    // One byte over is the smallest excess, so this and the SBI case below test the limit itself:
    // 3328 + 1 = 3329 and 52 + 1 = 53.
    Bytes longer = tmb({});
    longer.push_back(0);
    writeFile(dir.file("long.tmb"), longer);
    Bytes longSbi = sbi("Long", pianoVoice());
    longSbi.push_back(0);
    writeFile(dir.file("long.sbi"), longSbi);
    Bytes huge = wopl(2, {{}}, {});
    // The limit for WOPL is 4 MiB, 4194304 bytes; 100 more gives 4194404. The padding follows a
    // well-formed bank, so size is the only reason to refuse it.
    huge.resize((size_t{4} << 20) + 100);
    writeFile(dir.file("huge.wopl"), huge);
    struct Case {
        std::string file;
        std::string line;
    } const cases[] = {
        {"cut.op2", "fmtune bank list: " + dir.file("cut.op2") +
                        ": not a readable OP2 bank: cut short: an OP2 bank is 11908 bytes, this "
                        "has 9000 (offset 0x2328)"},
        {"long.tmb", "fmtune bank list: " + dir.file("long.tmb") +
                         ": too large: 3329 bytes, where a TMB bank holds at most 3328"},
        {"long.sbi", "fmtune bank list: " + dir.file("long.sbi") +
                         ": too large: 53 bytes, where an SBI instrument holds at most 52"},
        {"huge.wopl", "fmtune bank list: " + dir.file("huge.wopl") +
                          ": too large: 4194404 bytes, where a WOPL bank holds at most 4194304"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessResult result = runFmtune({"bank", "list", dir.file(c.file)});
        EXPECT_EQ(result.status, 1);
        // Comparing the whole of standard error proves that there is one line and no usage hint
        // after it.
        EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_TRUE(result.out.empty());
    }
}

TEST(BankCommand, UsageErrorsExitWithTwo) {
    ScratchDirectory dir;
    writeFile(dir.file("gm.op2"), smallOp2());
    // In order: no subcommand, an unknown one, no output, an extension that names no bank format,
    // a pick of an unused record, no --into, and a target number that take does not accept.
    const std::vector<std::vector<std::string>> cases = {
        {"bank"},
        {"bank", "shuffle"},
        {"bank", "convert", dir.file("gm.op2")},
        {"bank", "convert", dir.file("gm.op2"), "-o", dir.file("gm.mp3")},
        {"bank", "convert", dir.file("gm.op2"), "--pick", "2", "-o", dir.file("x.sbi")},
        {"bank", "take", dir.file("gm.op2"), "1"},
        {"bank", "take", dir.file("gm.op2"), "1:80", "--into", dir.file("s.tune")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
        const ProcessResult result = runFmtune(args);
        EXPECT_EQ(result.status, 2) << result.err;
        // Usage errors carry the prefix "fmtune bank: " whatever the subcommand, while a refused
        // file is reported under "fmtune bank list: ".
        EXPECT_EQ(result.err.rfind("fmtune bank: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("\nTry 'fmtune bank --help' for more information.\n"),
                  std::string::npos)
            << result.err;
    }
    // Help that was asked for is a success and goes to standard output.
    const ProcessResult help = runFmtune({"bank", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("docs/banks.md"), std::string::npos);
}

}  // namespace
