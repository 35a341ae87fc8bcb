// Bank files made by hand from the formats' documentation are read with the right count, names
// and register bytes; their variants are taken and said; anything cut short, too long or
// otherwise not the layout is refused at the byte it is about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/bank_reader.h"
#include "tests/banks/bank_fixtures.h"

namespace {

using namespace bank_fixtures;
using banks::BankFormat;

// Our operator 1 is the carrier of the second half, operator 2 its modulator.
void expectVoice(const authoring::Instrument& record, const Voice& voice) {
    // The record holds the carrier first, the other way round from `Voice`, so the indexes cross
    // over here.
    EXPECT_EQ(record.operators[1], voice.modulator);
    EXPECT_EQ(record.operators[0], voice.carrier);
    // Only the low four bits are compared, as feedback itself has three. For the piano's 0xC0
    // value 06 this expects feedback 3 and algorithm 0.
    EXPECT_EQ(record.feedback & 15, (voice.channel >> 1) & 7);
    EXPECT_EQ(record.algorithm(), voice.channel & 1);
}

// Takes the stored name whole, so padding that a reader failed to strip would show up as a
// mismatch.
std::string nameOf(const banks::BankInstrument& instrument) {
    return std::string(instrument.record.name.begin(), instrument.record.name.end());
}

// The pointers lead into `bank`, in the order of its records, and hold only as long as that bank
// lives and its list is not changed.
std::vector<const banks::BankInstrument*> used(const banks::Bank& bank) {
    std::vector<const banks::BankInstrument*> found;
    for (const banks::BankInstrument& instrument : bank.instruments) {
        if (!instrument.unused) {
            found.push_back(&instrument);
        }
    }
    return found;
}

// Reads digits in pairs and skips spaces and bars, which are there only to show the fields. The
// two digits of a byte must stay together, but neighbouring bytes need no space, so string
// literals can be joined without one. A single digit left at the end is ignored.
Bytes hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ' || text[i] == '|') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The worked examples of the formats' notes, each the same instrument.
TEST(BankFormats, TheDocumentedExamplesAreTheSameInstrument) {
    Bytes bnk = adlibBank({{"PIANO", pianoVoice()}});
    // The worked data record, byte for byte as printed.
    const Bytes record = hex(
        "00 00 | 01 01 03 0F 05 00 01 03 0F 00 00 00 01 | 02 01 00 0D 07 01 02 04 00 00 00 01 00 "
        "| 00 01");
    ASSERT_EQ(record.size(), 30u);
    // One instrument puts the data at 28 + 12 = 40. The printed record replaces the one the
    // fixture wrote, so the reader is tested on the documentation's bytes and not on the
    // fixture's.
    std::copy(record.begin(), record.end(), bnk.begin() + 28 + 12);

    Bytes ins =
        hex("00 00  01 00 01 00 03 00 0F 00 05 00 00 00 01 00 03 00 0F 00 00 00 00 00 00 00 01 00"
            "       02 00 01 00 00 00 0D 00 07 00 01 00 02 00 04 00 00 00 00 00 00 00 01 00 00 00"
            "00 00 01 00");
    // The printed part ends after the waveforms at 0x3A; the rest is zero up to the last two
    // bytes, which complete the 80.
    ins.resize(0x4E, 0);
    ins.push_back(0x01);
    ins.push_back(0x00);

    Bytes op2Bytes = op2({});
    // The voice of record 0 starts after the 8-byte signature and the record's 4 bytes of flags,
    // fine tune and note. Its last two bytes, F4 FF, are the note offset -12 expected among the
    // dropped values.
    const Bytes voice = hex("01 F1 53 00 40 0F 06 31 D2 74 01 80 00 00 F4 FF");
    std::copy(voice.begin(), voice.end(), op2Bytes.begin() + 8 + 4);

    Bytes tmbBytes = tmb({});
    const Bytes tmbRecord = hex("01 31 4F 80 F1 D2 53 74 00 01 06 F4 00");
    // Placed in slot 5, so the case also shows that a record keeps its index. The F4 is again -12,
    // here in a single byte.
    std::copy(tmbRecord.begin(), tmbRecord.end(), tmbBytes.begin() + 13 * 5);

    WoplEntry entry;
    entry.name = "Piano";
    entry.one.channel = 0x06;
    Bytes woplBytes = wopl(2, {{entry}}, {});
    const Bytes blocks = hex("31 80 D2 74 01 | 01 4F F1 53 00");
    // 19 bytes of header and 34 for the one bank lead to entry 0, whose operators start at 0x2A.
    // The carrier block comes first.
    std::copy(blocks.begin(), blocks.end(), woplBytes.begin() + 19 + 34 + 0x2A);

    // One index slot pointing to offset 0C, the end mark, then a timbre of 0E = 14 bytes.
    Bytes ailBytes =
        hex("00 00 0C 00 00 00 FF FF 00 00 00 00 0E 00 00 01 4F F1 53 00 06 31 80 D2 74 01");

    const Bytes sbiBytes =
        hex("53 42 49 1A  50 69 61 6E 6F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 01 31 4F 80 F1 D2 53 74 00 01 06  00 00 00 00 00");
    Bytes ibkBytes = ibk({});
    // The voice takes 11 bytes, and F4 in the second of the five that follow gives transpose=-12.
    const Bytes ibkRecord = hex("01 31 4F 80 F1 D2 53 74 00 01 06 00 F4 00 00 00");
    std::copy(ibkRecord.begin(), ibkRecord.end(), ibkBytes.begin() + 4);

    // `index` is the record that holds the instrument, and `dropped` what the reader must say it
    // could not keep.
    struct Case {
        const char* name;
        Bytes bytes;
        BankFormat format;
        size_t index;
        std::vector<std::string> dropped;
    } const cases[] = {
        {"sbi", sbiBytes, BankFormat::Sbi, 0, {}},
        {"ibk", ibkBytes, BankFormat::Ibk, 0, {"transpose=-12"}},
        {"bnk", bnk, BankFormat::AdlibBank, 0, {}},
        {"ins", ins, BankFormat::AdlibInstrument, 0, {}},
        {"op2", op2Bytes, BankFormat::Op2, 0, {"note_offset=-12"}},
        {"tmb", tmbBytes, BankFormat::Tmb, 5, {"note_offset=-12"}},
        {"wopl", woplBytes, BankFormat::Wopl, 0, {}},
        {"ail", ailBytes, BankFormat::AilTimbres, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No file name is passed, so each format must be recognised by its bytes alone.
        const banks::ReadBank read = banks::readBank(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(read.refusal) << read.refusal.reason;
        EXPECT_EQ(read.bank.format, c.format);
        ASSERT_LT(c.index, read.bank.instruments.size());
        const banks::BankInstrument& instrument = read.bank.instruments[c.index];
        expectVoice(instrument.record, pianoVoice());
        EXPECT_EQ(instrument.dropped, c.dropped);
    }
}

// The same twelve voices go into seven formats and must come back with the same names, in the same
// order, from each. Formats with a fixed number of places also report the unused ones, so the
// total and the used records are checked apart.
TEST(BankFormats, HandMadeBanksAreListedWithTheirCountAndNames) {
    std::vector<IbkRecord> ibkRecords;
    std::vector<AdlibInstrument> adlib;
    std::vector<std::string> timbreNames;
    std::vector<Voice> timbreVoices;
    std::vector<Op2Record> op2Records(175);
    std::vector<WoplEntry> melodic(128);
    std::vector<WoplEntry> drums(128);
    std::vector<AilTimbre> timbres;
    std::vector<TmbRecord> tmbRecords;
    std::vector<std::string> names;
    for (unsigned i = 0; i < 12; ++i) {
        const std::string name = "Inst" + std::to_string(i);
        names.push_back(name);
        const Voice voice = sampleVoice(i, true);
        ibkRecords.push_back({name, voice, {}});
        adlib.push_back({name, voice});
        timbreNames.push_back(name);
        timbreVoices.push_back(voice);
        // Every third place, and every second one for TMB below, leaves gaps that must be reported
        // as unused without shifting the rest.
        op2Records[i * 3].name = name;
        op2Records[i * 3].one = voice;
        melodic[i].name = name;
        melodic[i].one = voice;
        timbres.push_back({static_cast<uint8_t>(i), 0, voice, {}, false, 0});
        tmbRecords.push_back({i * 2, voice, 0, 0});
    }
    for (size_t i = 0; i < 175; ++i) {
        // A name marks a place as filled; this must run after the loop above has given the names.
        op2Records[i].used = !op2Records[i].name.empty();
    }
    for (size_t i = 0; i < 128; ++i) {
        melodic[i].used = !melodic[i].name.empty();
        drums[i].used = false;
    }
    drums[36] = melodic[0];
    drums[36].name = "Kick";
    drums[36].used = true;
    struct Case {
        const char* name;
        Bytes bytes;
        // Counts unused places too: 256 for WOPL is one melodic and one percussion bank of 128.
        size_t records;
        std::vector<std::string> names;
    };
    std::vector<std::string> withKick = names;
    withKick.push_back("Kick");
    // These two layouts store no names, so empty ones are expected.
    const std::vector<std::string> none(12, "");
    const Case cases[] = {
        {"ibk", ibk(ibkRecords), 128, names},
        {"bnk", adlibBank(adlib), 12, names},
        {"tim", adlibTimbres(timbreNames, timbreVoices), 12, names},
        {"op2", op2(op2Records), 175, names},
        {"wopl", wopl(2, {melodic}, {drums}), 256, withKick},
        {"ail", ail(timbres), 12, none},
        {"tmb", tmb(tmbRecords), 256, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const banks::ReadBank read = banks::readBank(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(read.refusal) << read.refusal.reason;
        EXPECT_EQ(read.bank.instruments.size(), c.records);
        const auto found = used(read.bank);
        ASSERT_EQ(found.size(), c.names.size());
        for (size_t i = 0; i < found.size(); ++i) {
            // For the BNK case this also fixes the order. Its name list is sorted as text, with
            // Inst10 before Inst2, yet the instruments must come in the order of the data records.
            EXPECT_EQ(nameOf(*found[i]), c.names[i]);
            // The thirteenth, in WOPL only, is the drum, of which just the name is checked. For
            // the others the voice is made again from the seed and flag used to store it.
            if (i < 12) {
                expectVoice(found[i]->record, sampleVoice(static_cast<unsigned>(i), true));
            }
        }
    }
}

TEST(BankFormats, GeneralMidiBanksKeepTheirPlaces) {
    std::vector<Op2Record> records(175);
    // Records count as used by default, so all are switched off before two are filled.
    for (Op2Record& r : records) {
        r.used = false;
    }
    records[5].name = "Piano 6";
    records[5].one = sampleVoice(1, false);
    records[5].used = true;
    // Percussion follows the 128 melodic records and starts at key 35, so record 129 is key 36.
    records[128 + 1].name = "Kick";  // key 36
    records[128 + 1].one = sampleVoice(2, false);
    records[128 + 1].used = true;
    const Bytes bytes = op2(records);
    const banks::ReadBank read = banks::readBank(bytes.data(), bytes.size());
    ASSERT_FALSE(read.refusal) << read.refusal.reason;
    const auto found = used(read.bank);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->slot.kind, banks::BankSlot::Kind::Melodic);
    EXPECT_EQ(found[0]->slot.number, 5);
    EXPECT_EQ(found[1]->slot.kind, banks::BankSlot::Kind::Percussion);
    EXPECT_EQ(found[1]->slot.number, 36);
}

// Accepted variants leave two kinds of trace: a note on the bank when the file itself differs, and
// an entry in `dropped` when an instrument held values that are not kept. Bytes 6, F4, 60 after an
// SBI voice are told as drum fields, whereas 2, 0, 0, 0, 9 are told as unknown bytes.
TEST(BankFormats, DocumentedVariantsAreTakenAndSaid) {
    const Voice voice = pianoVoice();
    struct Case {
        const char* name;
        Bytes bytes;
        std::string note;  // a part of the one note expected; empty for none
        std::vector<std::string> dropped;
    } const cases[] = {
        {"sbi of 51 bytes", sbi("P", voice, 51), "1 padding bytes missing", {}},
        {"sbi of 47 bytes", sbi("P", voice, 47), "5 padding bytes missing", {}},
        {"sbi with 0x1D", sbi("P", voice, 52, 0x1D), "0x1D", {}},
        {"sbi with drum extras",
         sbi("P", voice, 52, 0x1A, {6, 0xF4, 60, 0, 0}),
         "",
         {"percussion_voice=6", "transpose=-12", "drum_pitch=60"}},
        {"sbi with unknown padding",
         sbi("P", voice, 52, 0x1A, {2, 0, 0, 0, 9}),
         "",
         {"unknown bytes 0x02 0x00 0x00 0x00 0x09"}},
        {"ins of 54 bytes", adlibIns(voice, 54), "54 bytes", {}},
        {"hmi bank", adlibBank({{"BD", voice, 0, 0, 35}}, 0), "HMI", {"percussion_note=35"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const banks::ReadBank read = banks::readBank(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(read.refusal) << read.refusal.reason;
        if (c.note.empty()) {
            EXPECT_TRUE(read.bank.notes.empty());
        } else {
            ASSERT_EQ(read.bank.notes.size(), 1u);
            EXPECT_NE(read.bank.notes[0].find(c.note), std::string::npos) << read.bank.notes[0];
        }
        // Every file in the table holds a single instrument, so the first is the one to check.
        const banks::BankInstrument& instrument = read.bank.instruments.front();
        Voice expected = voice;
        // Only the short INS has this size: the SBI files are 47 to 52 bytes and the HMI bank is
        // 28 + 12 + 30 = 70.
        if (c.bytes.size() == 54) {
            expected.modulator[4] = expected.carrier[4] = 0;  // early files hold no waveforms
        }
        expectVoice(instrument.record, expected);
        EXPECT_EQ(instrument.dropped, c.dropped);
    }
}

// The entry is the same for all three versions; what changes is the layout around it. The delay of
// 250 ms is stored only by version 3, and a bank name exists from version 2 on.
TEST(BankFormats, WoplVersionsOneToThreeReadAlike) {
    WoplEntry entry;
    entry.name = "Lead";
    entry.one = sampleVoice(4, false);
    entry.noteOffset = 12;
    entry.onMilliseconds = 250;
    for (const uint16_t version : {uint16_t{1}, uint16_t{2}, uint16_t{3}}) {
        SCOPED_TRACE(version);
        Bytes bytes = wopl(version, {{entry}}, {}, 3, 2);
        // In version 1 offset 19 is already the first entry, so these letters would overwrite the
        // name "Lead".
        if (version >= 2) {
            bytes[19] = 'G';  // the melodic bank's name
            bytes[20] = 'M';
        }
        const banks::ReadBank read = banks::readBank(bytes.data(), bytes.size());
        ASSERT_FALSE(read.refusal) << read.refusal.reason;
        expectVoice(read.bank.instruments[0].record, entry.one);
        std::vector<std::string> dropped = {"note_offset=12"};
        if (version == 3) {
            dropped.push_back("sounds_on_ms=250");
        }
        EXPECT_EQ(read.bank.instruments[0].dropped, dropped);
        // Both come from the header, flags 3 and volume model 2, so they are expected in every
        // version. The whole list is compared, which makes the order of the notes part of the
        // test.
        std::vector<std::string> notes = {"dropped the bank's deep tremolo deep vibrato",
                                          "dropped the bank's volume model DMX"};
        if (version >= 2) {
            notes.push_back(
                "dropped the banks' names and numbers: melodic 0 \"GM\" (LSB 0, MSB 0)");
        }
        EXPECT_EQ(read.bank.notes, notes);
    }
}

// One line for anything else: the reason and the byte it is about.
TEST(BankFormats, WhatIsNotTheLayoutIsRefusedAtItsByte) {
    // Each case damages a well-formed file in one place. The expected offset is the file's length
    // when it is cut short, the layout's full length when bytes follow it, and the position of the
    // field when a value is wrong.
    const Voice voice = sampleVoice(3, true);
    Bytes badIndex = adlibBank({{"A", voice}, {"B", voice}});
    badIndex[28] = 9;  // the first name points at data record 9 of 2
    Bytes woplV4 = wopl(2, {{}}, {});
    // The low byte of the little-endian version number.
    woplV4[0x0B] = 4;
    Bytes ailRunaway = ail({{0, 0, voice, {}, false, 0}});
    // Raises the offset from 12 to 240 in a file of 12 + 14 = 26 bytes. The refusal is expected at
    // 2, where the offset is stored, not where it points.
    ailRunaway[2] = 0xF0;  // the timbre's offset past the end
    Bytes tim = adlibTimbres({"A"}, {voice});
    struct Case {
        const char* name;
        Bytes bytes;
        // Given for the TMB, TIM and AIL cases, whose layouts begin with no text signature; it is
        // empty for the others.
        std::string hint;  // a file name
        size_t offset;
        std::string reason;  // a part of it
    } const cases[] = {
        {"sbi too short", sbi("P", voice, 46), "", 46, "cut short"},
        {"sbi too long",
         [&] {
             Bytes b = sbi("P", voice);
             b.push_back(0);
             return b;
         }(),
         "", 52, "1 bytes past the end"},
        {"ibk cut",
         [&] {
             Bytes b = ibk({});
             b.pop_back();
             return b;
         }(),
         "", 3203, "cut short"},
        {"ibk long",
         [&] {
             Bytes b = ibk({});
             b.push_back(0);
             return b;
         }(),
         "", 3204, "past the end"},
        {"op2 cut",
         [&] {
             Bytes b = op2({});
             // The signature at the start survives the cut, so the file is still known as OP2.
             b.resize(5000);
             return b;
         }(),
         "", 5000, "cut short"},
        {"tmb cut, named",
         [&] {
             Bytes b = tmb({});
             b.pop_back();
             return b;
         }(),
         "x.tmb", 3327, "cut short"},
        {"bnk index", badIndex, "", 28, "points at data record 9"},
        {"bnk cut",
         [&] {
             Bytes b = adlibBank({{"A", voice}});
             // 28 + 12 + 30 = 70 bytes, less one.
             b.pop_back();
             return b;
         }(),
         "", 69, "cut short"},
        {"wopl version", woplV4, "", 0x0B, "version 4"},
        {"wopl cut",
         [&] {
             Bytes b = wopl(2, {{}}, {});
             // 19 + 34 + 128 * 62 = 7989 bytes, less one.
             b.pop_back();
             return b;
         }(),
         "", 7988, "cut short"},
        {"ail offset", ailRunaway, "x.ad", 2, "past the end"},
        {"tim cut, named",
         [&] {
             Bytes b = tim;
             // 6 + 9 + 56 = 71 bytes, less one.
             b.pop_back();
             return b;
         }(),
         "x.tim", 70, "cut short"},
        {"unknown", Bytes(100, 0x55), "", 0, "not a bank file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const banks::ReadBank read = banks::readBank(c.bytes.data(), c.bytes.size(), c.hint);
        ASSERT_TRUE(read.refusal);
        EXPECT_EQ(read.refusal.offset, c.offset) << read.refusal.reason;
        EXPECT_NE(read.refusal.reason.find(c.reason), std::string::npos) << read.refusal.reason;
        // The reason has to fit on one line, so a line break anywhere in it fails.
        EXPECT_EQ(read.refusal.reason.find('\n'), std::string::npos);
    }
}

}  // namespace
