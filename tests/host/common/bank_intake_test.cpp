// Banks as every host takes them: what a file is told as and how large it may be, instruments
// picked, a bank written as tune source and taken back, instruments taken into a tune's source
// with the rest of it kept, the instruments of the built-in tune found again in its VGM export,
// and a bank instrument sounding on an audition chip.
#include "host/common/bank_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/image_codec.h"
#include "editing/commands/tune_document.h"
#include "host/common/bank_output.h"
#include "host/common/file_intake.h"
#include "playback/exports/vgm_export.h"
#include "playback/intake/tune_intake.h"
#include "playback/model/audition_model.h"
#include "tests/banks/bank_fixtures.h"
#include "tests/support/log_builder.h"
#include "tune/builtin_tune.h"
#include "voice/opl3_layout.h"

namespace {

using namespace bank_fixtures;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The numbers skip 02, so this source lists two instruments but spans three places in a bank. The
// tests below rely on that gap, and filling it changes both the listed count and what stands at
// index 1.
const std::string twoInstruments =
    "instrument 01 \"Lead\"\n"
    "    op 1  ..S.  1 0  0 15 4 4 8 0\n"
    "instrument 03 \"Bass\"\n"
    "    algorithm 1\n"
    "    op 2  ....  2 0 10 15 4 4 8 1\n";

TEST(BankIntake, WhatABankIsComesFromItsSignatureItsNameOrItsLayout) {
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    // The fixture's TMB is exactly 3328 bytes, so dropping one leaves 3327. The refusal gives
    // 0xcff, which is 3327, the offset of the first missing byte.
    Bytes cutTmb = tmb({{3, sampleVoice(1, true), 0, 0}});
    cutTmb.pop_back();
    log_builder::Vgm vgm;
    vgm.opl3(0x20, 1).wait(10);
    struct Case {
        // The names work against the bytes in places: an SBI called piano.bin and a TMB with no
        // extension must still be known for what they are, while empty.wopl gets no kind from its
        // name.
        const char* name;
        std::vector<uint8_t> bytes;
        std::string kind;
        std::string refusal;  // the start of it
        // Compared only in rows with no refusal, so the zeros in refused rows are placeholders.
        size_t listed;
    } const cases[] = {
        {"piano.bin", sbi("Piano", pianoVoice()), "SBI instrument", "", 1},
        {"x.tmb", tmb({{3, sampleVoice(1, true), 0, 0}}), "TMB bank", "", 1},
        {"nameless", tmb({{3, sampleVoice(1, true), 0, 0}}), "TMB bank", "", 1},
        {"cut.tmb", cutTmb, "TMB bank",
         "cut.tmb: not a readable TMB bank: cut short: a TMB bank is 3328 bytes, this has 3327 "
         "(offset 0xcff)",
         0},
        {"two.tune", bytesOf(twoInstruments), "tune", "", 2},
        {"builtin.bin", image, "tune", "", 14},
        {"song.vgm", vgm.build(), "register log",
         "song.vgm: a register log, not a bank: fmtune bank extract", 0},
        {"junk.bin", std::vector<uint8_t>(100, 0x55), "",
         "junk.bin: not a bank file of a format fmtune reads", 0},
        {"empty.wopl", {}, "", "empty.wopl: the file is empty", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TakenBank taken = takeBank(c.bytes, c.name);
        EXPECT_EQ(taken.kind, c.kind);
        // Only as much of the reason as the row gives is compared. An empty prefix matches any
        // reason, so the accepted rows need the separate check below that there is no refusal at
        // all.
        EXPECT_EQ(taken.refusal.reason.substr(0, c.refusal.size()), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_FALSE(taken.refusal) << taken.refusal.reason;
            EXPECT_EQ(listedInstruments(taken.bank).size(), c.listed);
        }
    }
    // A tune's instruments stand at their numbers.
    const TakenBank tune = takeBank(bytesOf(twoInstruments), "two.tune");
    // Number n stands at index n - 1, and the gap is filled by an unused record: 01 and 03 make
    // three records, with 02 as the hole at index 1. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(tune.bank.instruments.size(), 3u);
    EXPECT_TRUE(tune.bank.instruments[1].unused);
    EXPECT_EQ(tune.bank.instruments[2].record.algorithm(), 1);
    // An INS instrument is named by its file.
    const TakenBank ins = takeBank(adlibIns(pianoVoice()), "banks/Grand Piano.ins");
    ASSERT_FALSE(ins.refusal) << ins.refusal.reason;
    // Both the directory and the extension are gone from the name: "banks/Grand Piano.ins" gives
    // "Grand Piano".
    EXPECT_EQ(textOf(ins.bank.instruments[0].record.name), "Grand Piano");
}

// The first three rows share the name a.bin and differ only in their bytes, so there the signature
// sets the limit. The .tmb and .tune rows have a limit from the name, and the last row has neither
// to go by.
TEST(BankIntake, EachKindOfBankIsBoundedByItsLargestLayout) {
    const Bytes op2Bytes = op2({});
    const Bytes woplBytes = wopl(2, {{}}, {});
    struct Case {
        const char* name;
        std::vector<uint8_t> first;
        size_t limit;
    } const cases[] = {
        {"a.bin", op2Bytes, 11908},
        {"a.bin", sbi("x", pianoVoice()), 52},
        {"a.bin", woplBytes, size_t{4} << 20},
        {"a.tmb", {1, 2, 3}, 3328},
        {"a.tune", {'t', 'u', 'n', 'e'}, maxSourceBytes},
        {"a", {0, 1, 2, 3}, 65535 + 65535 * size_t{56}},  // the widest layout without a signature
    };
    for (const Case& c : cases) {
        // The limit labels the row because names repeat, while the limits all differ.
        SCOPED_TRACE(c.limit);
        // A host knows only the first bytes when it asks for the limit, so no more than
        // inputPeekBytes are offered. The minimum also keeps the length within rows of three or
        // four bytes.
        const size_t peek = std::min(c.first.size(), inputPeekBytes);
        EXPECT_EQ(bankInputLimit(c.first.data(), peek, c.name), c.limit);
    }
    // Past its limit a bank is refused before it is read, in one line.
    Bytes large = woplBytes;
    // One byte over: 4 << 20 is 4194304, and this is 4194305. Growing the vector pads its end and
    // leaves the signature in front, so the bytes are still known as WOPL and get that format's
    // limit.
    large.resize((size_t{4} << 20) + 1);
    const TakenBank taken = takeBank(large, "big.wopl");
    EXPECT_EQ(taken.refusal.reason,
              "big.wopl: too large: 4194305 bytes, where a WOPL bank holds at most 4194304");
}

TEST(BankIntake, InstrumentsArePickedByTheirNumbers) {
    std::vector<IbkRecord> records(10);
    // Only even indexes are filled, which makes the odd numbers 1, 3, 5, 7 and 9 used and
    // everything between them unused.
    for (size_t i = 0; i < records.size(); i += 2) {
        records[i] = {"I" + std::to_string(i + 1), sampleVoice(static_cast<unsigned>(i), true), {}};
    }
    const TakenBank taken = takeBank(ibk(records), "b.ibk");
    ASSERT_FALSE(taken.refusal);
    struct Case {
        std::string picks;
        // Picks are typed from 1 and come back as indexes from 0, in the order typed. "9,1-4"
        // gives 8, then 0 and 2: a range passes over the unused 2 and 4, though naming 2 by itself
        // is refused. A range with nothing used in it, such as 20-30, is refused too, and no picks
        // at all means every used instrument.
        std::vector<size_t> picked;  // indexes
        std::string refusal;
    } const cases[] = {
        {"", {0, 2, 4, 6, 8}, ""},
        {"5", {4}, ""},
        {"9,1-4", {8, 0, 2}, ""},
        {"2", {}, "instrument 2 is an unused record"},
        {"200", {}, "'200' is not an instrument number 1..128"},
        {"4-2", {}, "'4-2' is not"},
        {"x", {}, "'x' is not"},
        {"20-30", {}, "'20-30' picks no instrument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picks);
        // A fresh list for each row, so that nothing picked by an earlier row can be taken for
        // this one's result.
        std::vector<size_t> picked;
        const Refusal refusal = pickInstruments(taken.bank, c.picks, picked);
        EXPECT_EQ(refusal.reason.substr(0, c.refusal.size()), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(picked, c.picked);
        }
    }
}

TEST(BankIntake, ABankAsTuneSourceComesBackToTheSamePlaces) {
    std::vector<IbkRecord> records(128);
    // Indexes 3, 8, 13 and so on up to 118 are used, with unused records between, before and after
    // them. A conversion that closed up the gaps would move instruments and fail the byte
    // comparison below.
    for (size_t i = 3; i < 120; i += 5) {
        records[i] = {"I" + std::to_string(i + 1), sampleVoice(static_cast<unsigned>(i), true), {}};
    }
    // 0xF4 read as a signed byte is -12, the figure in the dropped note. Index 8 is instrument 9.
    records[8].extras = {0, 0xF4, 0, 0, 0};  // a transpose, which our record has no place for
    const Bytes original = ibk(records);
    const TakenBank bank = takeBank(original, "mine.ibk");
    ASSERT_FALSE(bank.refusal);
    // The output name's extension chooses the format, here and in the conversion back. With an
    // empty pick list the instruments keep their numbers, so index 8 is written as instrument 09.
    const ConvertedBank source = convertBank(bank, {}, "mine.tune");
    ASSERT_FALSE(source.refusal) << source.refusal.reason;
    EXPECT_EQ(source.dropped,
              std::vector<std::string>{"instrument 9 \"I9\": dropped transpose=-12"});
    const std::string text = textOf(source.bytes);
    EXPECT_NE(text.find("; from mine.ibk 9\n; dropped: transpose=-12\ninstrument 09 \"I9\""),
              std::string::npos)
        << text;
    const TakenBank again = takeBank(source.bytes, "mine.tune");
    ASSERT_FALSE(again.refusal) << again.refusal.reason;
    const ConvertedBank back = convertBank(again, {}, "again.ibk");
    ASSERT_FALSE(back.refusal) << back.refusal.reason;
    Bytes expected = original;
    // The offset is 4 bytes of signature, eight records of 16 bytes and 12 bytes into the ninth: 4
    // + 128 + 12 = 144. Every other byte must match, those of unused records included.
    expected[4 + 16 * 8 + 12] = 0;  // the transpose stayed behind
    EXPECT_EQ(back.bytes, expected);

    // Picked, they are numbered from 01 in the order picked.
    std::vector<size_t> picked;
    // 14 is typed before 4, so I14 becomes 01 and I4 becomes 02, against their order in the bank.
    ASSERT_FALSE(pickInstruments(bank.bank, "14,4", picked));
    const ConvertedBank two = convertBank(bank, picked, "two.tune");
    ASSERT_FALSE(two.refusal);
    const std::string twoText = textOf(two.bytes);
    EXPECT_NE(twoText.find("instrument 01 \"I14\""), std::string::npos) << twoText;
    EXPECT_NE(twoText.find("instrument 02 \"I4\""), std::string::npos) << twoText;

    // A tune numbers 01..7F: a bank with more is picked from first.
    std::vector<Op2Record> gm(175);
    for (size_t i = 0; i < gm.size(); ++i) {
        gm[i].name = "GM " + std::to_string(i);
    }
    // Nothing is picked, so each record would keep its own number. The first that cannot is index
    // 127, instrument 128, one past 7F.
    const ConvertedBank tooMany = convertBank(takeBank(op2(gm), "gm.op2"), {}, "gm.tune");
    EXPECT_EQ(tooMany.refusal.reason,
              "instrument 128 is past 127, the most a tune numbers: --pick at most 127 "
              "instruments, which are numbered from 01");
}

// The source as written, CR LF line ends, comments and spacing, stays as it is around what
// the take puts in.
TEST(BankIntake, TakingInstrumentsIntoASourceKeepsTheRestByteForByte) {
    const std::string head =
        "; my song\r\n"
        "tune\r\n"
        "    speed   6     ; slow\r\n"
        "\r\n"
        "; the lead, by hand\r\n";
    const std::string lead =
        "instrument 01 \"Lead\"\r\n"
        "    op 1  ..S.  1 0  0 15 4 4 8 0   ; bright\r\n";
    // The pattern already names instrument 02, which the source defines only once the take has
    // added it.
    const std::string tail =
        "\r\n"
        "order 0\r\n"
        "\r\n"
        "pattern 0 rows 2\r\n"
        "00 | C-4 01 .... | C-4 02 ....\r\n";
    const std::string source = head + lead + tail;
    std::vector<Op2Record> gm(2);
    gm[0].name = "Grand";
    gm[0].one = sampleVoice(1, false);
    gm[1].name = "Strings";
    gm[1].one = sampleVoice(2, false);
    const TakenBank bank = takeBank(op2(gm), "gm.op2");
    ASSERT_FALSE(bank.refusal);
    std::vector<TakeRequest> requests(2);
    // The first request names no target and lands on 02, which is free in this source. The second
    // asks for 01, which is occupied, so it replaces the lead.
    ASSERT_FALSE(parseTakeRequest(bank.bank, "2", requests[0]));
    ASSERT_FALSE(parseTakeRequest(bank.bank, "1:01", requests[1]));
    const TakenInto into = takeIntoSource(source, "song.tune", bank, requests);
    ASSERT_FALSE(into.refusal) << into.refusal.reason;
    // The report follows the order of the requests, 02 before 01, while in the text the sections
    // stand in number order.
    EXPECT_EQ(into.lines, (std::vector<std::string>{
                              "took 2 \"Strings\" as instrument 02",
                              "took 1 \"Grand\" as instrument 01 in place of \"Lead\"",
                          }));
    const std::string& text = into.text;
    // The head and the tail as they were; the lead's section replaced, the new one after it.
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The subtraction below is unsigned and would wrap to a huge offset if the text were shorter
    // than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_EQ(middle.find("; from gm.op2 1 (program 0)\r\ninstrument 01 \"Grand\"\r\n"), 0u)
        << middle;
    EXPECT_NE(middle.find("\r\n\r\n; from gm.op2 2 (program 1)\r\ninstrument 02 \"Strings\""),
              std::string::npos)
        << middle;
    // The first line feed must come right after a carriage return, and the two counts must agree.
    // One bare line feed among the inserted lines would upset the counts.
    EXPECT_EQ(middle.find('\n', 0), middle.find("\r\n", 0) + 1);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), '\n'),
              std::count(middle.begin(), middle.end(), '\r'));
    // One change, as the editor makes it: undo gives the source back.
    editing::TuneDocument document(source, "song.tune");
    // The command takes a bank index from 0 and a tune number from 1. The two are applied in the
    // order of the requests above, so the result can be compared with that text exactly.
    ASSERT_TRUE(document.apply(takeCommand(bank, 1, 2)).changed);
    ASSERT_TRUE(document.apply(takeCommand(bank, 0, 1)).changed);
    EXPECT_EQ(document.text(), text);
    // Undo returns false once nothing is left to take back, which ends the loop.
    while (document.undo()) {
    }
    EXPECT_EQ(document.text(), source);
    // A source that does not build is left alone.
    const TakenInto broken = takeIntoSource("tune\n    speed 99\n", "bad.tune", bank, requests);
    EXPECT_NE(broken.refusal.reason.find("bad.tune:2:"), std::string::npos)
        << broken.refusal.reason;
    EXPECT_NE(broken.refusal.reason.find("(nothing taken)"), std::string::npos);
}

// The operator bytes of a record as they sound: those of the operators its algorithm uses, the
// carriers' attenuation aside (it follows the volume), and the feedback of the halves it uses.
std::vector<uint8_t> soundOf(const authoring::Instrument& record) {
    const uint8_t algorithm = record.algorithm();
    const bool both = voice::usesFirstHalf(algorithm);
    // Feedback packs two halves into one byte: 0x3A gives 10 for the half that is always used and
    // 3 for the other. Where only two operators sound, the unused half and the detune become 0, so
    // leftovers in them cannot make equal sounds differ.
    std::vector<uint8_t> bytes = {algorithm, static_cast<uint8_t>(record.feedback & 15),
                                  static_cast<uint8_t>(both ? record.feedback >> 4 : 0),
                                  static_cast<uint8_t>(both ? record.detune >> 4 : 0)};
    for (size_t op = 0; op < (both ? 4u : 2u); ++op) {
        for (size_t b = 0; b < 5; ++b) {
            uint8_t byte = record.operators[op][b];
            // The low six bits of the level byte are the attenuation and the top two the key
            // scaling, so 0x8F becomes 0x80. A modulator keeps its whole byte, since its level
            // shapes the tone and not just the loudness.
            if (b == voice::levelByte && carrierMask[algorithm][op] != 0) {
                byte &= 0xC0;
            }
            bytes.push_back(byte);
        }
    }
    return bytes;
}

TEST(BankIntake, TheBuiltInTunesExportHoldsEachOfItsInstrumentsOnce) {
    vgm::Tags tags;
    tags.title = "Ninefold";
    const VgmExport exported = exportVgm(builtinTuneImage, tags);
    TakenLog log = takeRegisterLog(exported.file, "builtin.vgm", false);
    ASSERT_FALSE(log.refusal) << log.refusal.reason;
    const TakenBank found = instrumentsOfLog(log.log, "builtin.vgm");
    const authoring::TuneModel tune = authoring::decodeImage(builtinTuneImage, builtinTuneSize);
    // The count and the single matches below work together. An instrument played at two volumes
    // and found as two would match twice, because soundOf leaves carrier attenuation out, and a
    // stray find would raise the count.
    ASSERT_EQ(found.bank.instruments.size(), tune.instruments.size());
    for (const authoring::Instrument& instrument : tune.instruments) {
        SCOPED_TRACE(std::string(instrument.name.begin(), instrument.name.end()));
        const auto same =
            std::count_if(found.bank.instruments.begin(), found.bank.instruments.end(),
                          [&](const banks::BankInstrument& f) {
                              return soundOf(f.record) == soundOf(instrument);
                          });
        EXPECT_EQ(same, 1);
    }
    for (size_t i = 0; i < found.bank.instruments.size(); ++i) {
        EXPECT_TRUE(found.bank.instruments[i].dropped.empty());
        // Named by channel and time, and the log's title.
        const std::string name = textOf(found.bank.instruments[i].record.name);
        EXPECT_EQ(name.substr(0, 2), "ch");
        // The title comes from the tag set before the export, so it has travelled through the VGM
        // file and back.
        EXPECT_NE(name.find(" Ninefold"), std::string::npos) << name;
    }
    EXPECT_NE(instrumentOrigin(found, 0).find("builtin.vgm: channel "), std::string::npos);
}

TEST(BankIntake, ABankInstrumentSoundsOnAnAuditionChip) {
    const TakenBank bank = takeBank(sbi("Piano", pianoVoice()), "piano.sbi");
    ASSERT_FALSE(bank.refusal);
    const std::vector<uint8_t> image = auditionImage(bank.bank.instruments[0].record);
    // The model is given a bare pointer with no length, so the image goes through the tune check
    // first.
    const TakenImage checked = takeTuneImage(image, "audition");
    ASSERT_FALSE(checked.refusal) << checked.refusal.reason;
    AuditionModel audition(checked.image.data());
    audition.strike(0, 0x41, 1);
    // Two floats for each of the 4096 frames, one per stereo side.
    std::vector<float> frames(2 * 4096);
    audition.render(frames.data(), 4096);
    float peak = 0;
    for (float sample : frames) {
        peak = std::max(peak, sample < 0 ? -sample : sample);
    }
    // The threshold stands above zero so that a faint residue does not count as a sounding note.
    EXPECT_GT(peak, 0.05f);
}

}  // namespace
