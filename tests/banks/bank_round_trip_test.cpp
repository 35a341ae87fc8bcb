// Every format, from a file made by hand from its documented layout, to our tune source and
// back: each instrument printed as an instrument section and compiled again, then the bank
// written from what the source built. What the file holds is what we keep, so the bank comes
// back byte for byte, register images, names and places alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/image_codec.h"
#include "authoring/source_printer.h"
#include "authoring/tune_authoring.h"
#include "banks/bank_reader.h"
#include "banks/bank_writer.h"
#include "tests/banks/bank_fixtures.h"

namespace {

using namespace bank_fixtures;
using banks::BankFormat;

// The record as tune source has it: printed as an instrument section, compiled, decoded.
authoring::Instrument throughSource(const authoring::Instrument& record) {
    // The caller's record stays as it was read; only the copy is renumbered to 1. That makes the
    // number in the result a product of this helper, so it says nothing about the bank.
    authoring::Instrument numbered = record;
    numbered.number = 1;
    const std::string source = authoring::printInstrumentSection(numbered);
    const authoring::BuildResult built = authoring::buildTune(source, "bank.tune");
    EXPECT_FALSE(built.refusal) << built.refusal.reason << "\n" << source;
    // EXPECT above only records the failure, and gtest's ASSERT macros cannot be used in a
    // function that returns a value, so the helper has to leave by hand. Handing back the input
    // keeps the caller's comparisons from piling more failures onto the refusal already reported.
    if (built.refusal) {
        return record;
    }
    const authoring::TuneModel model =
        authoring::decodeImage(built.image.data(), built.image.size());
    EXPECT_EQ(model.instruments.size(), 1u);
    // front() on an empty vector is undefined, so a model without instruments falls back to the
    // input; the size check before it has already failed the test.
    return model.instruments.empty() ? record : model.instruments.front();
}

// Replaces the whole channel byte of the sample voice: feedback (0..7) goes to bits 1..3 and bit
// 0, the connection, stays clear for FM. Feedback 5 gives 0x0A.
Voice fm(unsigned seed, bool opl2, unsigned feedback) {
    Voice voice = sampleVoice(seed, opl2);
    voice.channel = static_cast<uint8_t>(feedback << 1);
    return voice;
}

// The same byte with the connection bit set, so feedback 5 gives 0x0B.
Voice additive(unsigned seed, bool opl2, unsigned feedback) {
    Voice voice = fm(seed, opl2, feedback);
    voice.channel |= 1;
    return voice;
}

// The bytes serve twice, as the reader's input and as the exact output expected of the writer. The
// format is likewise what the reader must detect and what the writer is asked for.
struct RoundTrip {
    const char* name;
    BankFormat format;
    Bytes bytes;
};

std::vector<RoundTrip> roundTrips() {
    std::vector<RoundTrip> trips;
    trips.push_back({"sbi", BankFormat::Sbi, sbi("Soft bells", additive(1, false, 5))});

    std::vector<IbkRecord> ibkRecords(100);
    // Fills slots 0, 3, 6 up to 99, 34 of the 100, leaving gaps between them, so an instrument
    // written back to the wrong slot changes the bytes. The step is odd, so FM and additive voices
    // alternate.
    for (unsigned i = 0; i < ibkRecords.size(); i += 3) {
        ibkRecords[i] = {
            "IBK " + std::to_string(i), i % 2 ? fm(i, false, i % 8) : additive(i, false, 2), {}};
    }
    trips.push_back({"ibk", BankFormat::Ibk, ibk(ibkRecords)});

    std::vector<AdlibInstrument> adlib;
    for (unsigned i = 0; i < 9; ++i) {
        // Names out of alphabetical order, so that the name list and the data differ in order.
        adlib.push_back({std::string(1, static_cast<char>('z' - i)) + "name" + std::to_string(i),
                         i % 2 ? fm(i, true, i % 8) : additive(i, true, 7)});
    }
    trips.push_back({"bnk", BankFormat::AdlibBank, adlibBank(adlib)});
    trips.push_back({"ins", BankFormat::AdlibInstrument, adlibIns(fm(3, true, 4))});
    trips.push_back({"tim", BankFormat::AdlibTimbres,
                     adlibTimbres({"one", "two", "three"},
                                  {fm(1, true, 1), additive(2, true, 0), fm(3, true, 6)})});

    std::vector<Op2Record> op2Records(175);
    // The index modulo 5 picks the shape of each record; those with remainder 0 stay a single FM
    // voice. Second voices use seeds 1000 and up, which no first voice has, so the two voices of a
    // record never share a seed.
    for (size_t i = 0; i < op2Records.size(); ++i) {
        Op2Record& r = op2Records[i];
        const unsigned seed = static_cast<unsigned>(i);
        r.name = "GM " + std::to_string(i);
        r.one = fm(seed, false, seed % 8);
        switch (i % 5) {
            case 1:  // two FM voices, the second 8 steps below: detune 8
                r.flags = 0x0004;
                r.two = fm(seed + 1000, false, 3);
                // Fine tune counts from 128: 128 - 120 = 8 steps below. The 113 further down gives
                // 128 - 113 = 15 in the same way.
                r.fineTune = 120;
                break;
            case 2:  // FM and additive
                r.flags = 0x0004;
                r.two = additive(seed + 1000, false, 0);
                break;
            case 3:  // both additive, 15 steps apart, the most our detune spreads
                r.flags = 0x0004;
                r.one = additive(seed, false, 1);
                r.two = additive(seed + 1000, false, 6);
                r.fineTune = 113;
                break;
            case 4:
                // Record 4 stays used and record 9 does not: indices 9, 24, 39 and so on up to 174
                // are unused, 12 in all, so the bank has holes among its melodic and drum records.
                r.used = i % 3 != 0;
                break;
            default:
                break;
        }
    }
    trips.push_back({"op2", BankFormat::Op2, op2(op2Records)});

    std::vector<TmbRecord> tmbRecords;
    // Takes 0, 7, 14 up to 252, which makes 37 sparse entries with the feedback running through
    // its whole range.
    for (size_t i = 0; i < 256; i += 7) {
        tmbRecords.push_back({i, fm(static_cast<unsigned>(i), false, i % 8), 0, 0});
    }
    trips.push_back({"tmb", BankFormat::Tmb, tmb(tmbRecords)});

    std::vector<WoplEntry> melodic(128);
    std::vector<WoplEntry> second(128);
    std::vector<WoplEntry> drums(128);
    // Has to run before the slots are filled: entry() does not set the used flag, so clearing
    // afterwards would blank the filled slots too.
    for (auto* bank : {&melodic, &second, &drums}) {
        for (WoplEntry& e : *bank) {
            e.used = false;
        }
    }
    const auto entry = [](const std::string& name, uint8_t flags, Voice one, Voice two) {
        WoplEntry e;
        e.name = name;
        e.flags = flags;
        e.one = one;
        e.two = two;
        return e;
    };
    melodic[0] = entry("2-op FM", 0, fm(1, false, 3), {});
    melodic[1] = entry("2-op additive", 0, additive(2, false, 0), {});
    melodic[2] = entry("4-op chain", 0x01, fm(3, false, 5), fm(4, false, 2));
    melodic[3] = entry("4-op chain + 1", 0x01, additive(5, false, 7), fm(6, false, 0));
    // The second voice has feedback 0 because in this arrangement the mapping drops the second
    // pair's feedback and reports it, while the round trip demands that nothing is dropped.
    // Additive with additive under flag 0x01 is absent for the same reason: it is reported as not
    // representable.
    melodic[4] = entry("4-op two pairs", 0x01, fm(7, false, 4), additive(8, false, 0));
    melodic[5] = entry("pseudo FM+FM", 0x03, fm(9, false, 6), fm(10, false, 1));
    melodic[6] = entry("pseudo FM+add", 0x03, fm(11, false, 2), additive(12, false, 3));
    melodic[7] = entry("pseudo add+add", 0x03, additive(13, false, 2), additive(14, false, 3));
    melodic[8] = entry("Blank", 0x04, {}, {});
    second[127] = entry("Second bank", 0, fm(15, false, 1), {});
    drums[35] = entry("Kick 4-op", 0x01, fm(16, false, 7), fm(17, false, 0));
    trips.push_back({"wopl", BankFormat::Wopl, wopl(2, {melodic, second}, {drums})});
    trips.push_back({"opli", BankFormat::Opli,
                     opli(entry("4-op OPLI", 0x01, additive(18, false, 3), fm(19, false, 1)))});

    // Each second voice here has feedback 0. For the FM and additive pair, any other value would
    // be reported as dropped, as in the WOPL entry with two pairs.
    trips.push_back({"ail", BankFormat::AilTimbres,
                     ail({
                         {0, 0, fm(20, false, 3), {}, false, 0},
                         {1, 0, fm(21, false, 2), fm(22, false, 0), true, 0},
                         {2, 0, additive(23, false, 5), fm(24, false, 0), true, 0},
                         {3, 0, fm(25, false, 6), additive(26, false, 0), true, 0},
                         {0, 5, additive(27, false, 1), {}, false, 0},
                         {36, 127, fm(28, false, 4), {}, false, 0},
                     })});
    return trips;
}

TEST(BankRoundTrip, EveryFormatComesBackByteForByteThroughTuneSource) {
    for (const RoundTrip& trip : roundTrips()) {
        SCOPED_TRACE(trip.name);
        const banks::ReadBank read = banks::readBank(trip.bytes.data(), trip.bytes.size());
        ASSERT_FALSE(read.refusal) << read.refusal.reason;
        ASSERT_EQ(read.bank.format, trip.format);
        std::vector<banks::BankInstrument> fromSource;
        for (const banks::BankInstrument& instrument : read.bank.instruments) {
            // Unused slots are not handed to the writer, which must restore their bytes from the
            // gaps between the instruments it does get.
            if (instrument.unused) {
                continue;
            }
            // The streamed message is evaluated only when the check fails, so front() is reached
            // only with a non-empty list.
            EXPECT_TRUE(instrument.dropped.empty())
                << std::string(instrument.record.name.begin(), instrument.record.name.end()) << ": "
                << instrument.dropped.front();
            // Copying the whole instrument keeps what the bank knows beyond the record, such as
            // its place; only the record is swapped for the one that went through source.
            banks::BankInstrument again = instrument;
            again.record = throughSource(instrument.record);
            EXPECT_EQ(again.record.voice, instrument.record.voice);
            EXPECT_EQ(again.record.feedback, instrument.record.feedback);
            EXPECT_EQ(again.record.detune, instrument.record.detune);
            EXPECT_EQ(again.record.operators, instrument.record.operators);
            EXPECT_EQ(again.record.name, instrument.record.name);
            fromSource.push_back(again);
        }
        // If everything read as unused, the loop above would have compared nothing.
        ASSERT_FALSE(fromSource.empty());
        const banks::WrittenBank written = banks::writeBank(fromSource, trip.format);
        ASSERT_FALSE(written.refusal) << written.refusal.reason;
        // Equal sizes keep the index below valid for both buffers.
        ASSERT_EQ(written.bytes.size(), trip.bytes.size());
        for (size_t i = 0; i < written.bytes.size(); ++i) {
            ASSERT_EQ(written.bytes[i], trip.bytes[i]) << "at byte " << i;
        }
    }
}

// What the other formats cannot hold goes, said per instrument; what they can comes along.
TEST(BankRoundTrip, ConvertingBetweenFormatsKeepsWhatBothHold) {
    std::vector<Op2Record> records(175);
    for (Op2Record& r : records) {
        r.used = false;
    }
    records[0].name = "Grand piano";
    records[0].one = fm(1, true, 3);
    records[0].used = true;
    records[1].name = "Detuned pad";
    records[1].flags = 0x0004;
    records[1].one = fm(2, true, 2);
    records[1].two = fm(3, true, 1);
    // 128 - 124 = 4 steps, the detune=4 that both conversions below report as dropped.
    records[1].fineTune = 124;
    records[1].used = true;
    records[130].name = "Snare";  // key 37
    records[130].one = fm(4, true, 0);
    records[130].noteOffset = -5;
    records[130].used = true;
    const Bytes bytes = op2(records);
    const banks::ReadBank read = banks::readBank(bytes.data(), bytes.size());
    ASSERT_FALSE(read.refusal);
    std::vector<banks::BankInstrument> used;
    for (const banks::BankInstrument& instrument : read.bank.instruments) {
        if (!instrument.unused) {
            used.push_back(instrument);
        }
    }
    // Guards the fixed indices that follow: 0 is the piano, 1 the pad and 2 the snare, in bank
    // order.
    ASSERT_EQ(used.size(), 3u);
    EXPECT_EQ(used[2].dropped, std::vector<std::string>{"note_offset=-5"});

    // To WOPL: the double voice as pseudo-4-op, the drum in the percussion bank at its key.
    const banks::WrittenBank asWopl = banks::writeBank(used, BankFormat::Wopl);
    ASSERT_FALSE(asWopl.refusal) << asWopl.refusal.reason;
    const banks::ReadBank woplBank = banks::readBank(asWopl.bytes.data(), asWopl.bytes.size());
    ASSERT_FALSE(woplBank.refusal) << woplBank.refusal.reason;
    // One melodic and one percussion bank of 128 entries each, unused ones included, so drum key
    // 37 is found at 128 + 37 = 165.
    ASSERT_EQ(woplBank.bank.instruments.size(), 256u);
    EXPECT_EQ(woplBank.bank.instruments[0].record.operators, used[0].record.operators);
    EXPECT_EQ(woplBank.bank.instruments[1].record.operators, used[1].record.operators);
    EXPECT_EQ(woplBank.bank.instruments[1].record.algorithm(), 4);
    EXPECT_EQ(woplBank.bank.instruments[128 + 37].record.operators, used[2].record.operators);
    // WOPL's second-voice detune is not one we can read, so our detune does not go there.
    EXPECT_EQ(asWopl.dropped[1], std::vector<std::string>{"detune=4"});

    // To IBK: 128 programs and no drums, so the drum has no place.
    const banks::WrittenBank asIbk = banks::writeBank(used, BankFormat::Ibk);
    ASSERT_TRUE(asIbk.refusal);
    // The refusal counts instruments from 1, so instrument 3 is used[2].
    EXPECT_NE(asIbk.refusal.reason.find("instrument 3 (drum key 37) has no place"),
              std::string::npos)
        << asIbk.refusal.reason;
    // Without it, the double voice keeps its first voice only, and says so.
    const banks::WrittenBank twoOp = banks::writeBank({used[0], used[1]}, BankFormat::Ibk);
    ASSERT_FALSE(twoOp.refusal) << twoOp.refusal.reason;
    // The dropped lists run parallel to the instruments passed in. Both names are 11 bytes long,
    // so both get this notice.
    EXPECT_EQ(twoOp.dropped[0], std::vector<std::string>{"name cut to 8 bytes"});
    // The comparison covers order as well: detune first, then the lost operators, then the name.
    EXPECT_EQ(twoOp.dropped[1],
              (std::vector<std::string>{
                  "detune=4", "operators 3-4 (algorithm 4 needs more than one 2-op voice)",
                  "name cut to 8 bytes"}));
    // A single-instrument format takes one.
    const banks::WrittenBank many = banks::writeBank(used, BankFormat::Sbi);
    ASSERT_TRUE(many.refusal);
    EXPECT_EQ(many.refusal.reason, "3 instruments, where an SBI instrument holds one: --pick one");
}

}  // namespace
