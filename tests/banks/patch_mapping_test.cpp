// The one mapping, checked against the player: a bank's patch turned into our record and
// programmed by the player onto channel 1 (chip channels 0 and 3) sets the chip's registers as
// the bank means them. And the other way, what each format can hold of a record, and what it
// says it drops.
#include "banks/patch_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/image_codec.h"
#include "player/player_view.h"
#include "tests/banks/bank_fixtures.h"

namespace {

using banks::OplPatch;
using banks::VoiceKind;

banks::TwoOpVoice voiceOf(const bank_fixtures::Voice& voice, uint8_t connection) {
    banks::TwoOpVoice result;
    result.modulator = voice.modulator;
    result.carrier = voice.carrier;
    result.channel = static_cast<uint8_t>((voice.channel & 0x0E) | connection);
    return result;
}

// The registers the player writes for the record on its channel 0, whose first half is chip
// channel 0 (operators at 0x00 and 0x03) and whose second half is chip channel 3 (0x08, 0x0B).
struct Programmed {
    uint8_t fourOp = 0;  // bit 0 of 0x104
    uint8_t firstChannel = 0;
    uint8_t secondChannel = 0;
    banks::OperatorImage images[4];  // at 0x00, 0x03, 0x08, 0x0B
};

void noWrite(void*, uint16_t, uint8_t) {}

Programmed program(authoring::Instrument record) {
    record.number = 1;
    authoring::TuneModel tune;
    tune.instruments.push_back(record);
    const std::vector<uint8_t> image = authoring::encodeImage(tune);
    static TunePlayer player;
    EXPECT_EQ(loadTune(player, image.data(), noWrite, nullptr), LoadResult::Loaded);
    // An entry that gives channel 1 the instrument and no note: the player programs it.
    player.executeNote(0, 0, 0, 1, 0, 0, NoteSource::Pattern, 0);
    const PlayerView view(player);
    Programmed p;
    p.fourOp = view.registerValue(0x104) & 1;
    p.firstChannel = view.registerValue(0xC0) & 0x0F;
    p.secondChannel = view.registerValue(0xC3) & 0x0F;
    const uint16_t offsets[4] = {0x00, 0x03, 0x08, 0x0B};
    const uint16_t groups[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (size_t o = 0; o < 4; ++o) {
        for (size_t g = 0; g < 5; ++g) {
            p.images[o][g] = view.registerValue(static_cast<uint16_t>(groups[g] + offsets[o]));
        }
    }
    return p;
}

constexpr banks::OperatorImage silent = {0x00, 0x3F, 0x00, 0xF0, 0x00};

TEST(PatchMapping, OurRecordProgramsTheChipAsTheBankMeansIt) {
    using namespace bank_fixtures;
    const Voice a = sampleVoice(1, false);
    const Voice b = sampleVoice(2, false);
    const auto patch = [&](VoiceKind kind, uint8_t lower, uint8_t upper, int steps = 0) {
        OplPatch p;
        p.kind = kind;
        p.first = voiceOf(a, lower);
        p.second = voiceOf(b, upper);
        p.secondVoiceSteps = steps;
        return p;
    };
    const auto fb = [](const Voice& v, uint8_t connection) {
        return static_cast<uint8_t>((v.channel & 0x0E) | connection);
    };
    struct Case {
        const char* name;
        OplPatch patch;
        uint8_t algorithm;
        // The registers: the 4-op bit, 0xC0 of chip channels 0 and 3, operators at 0x00, 0x03,
        // 0x08, 0x0B.
        Programmed expected;
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        // One 2-op voice sounds on the second half; the first half is kept silent.
        {"2-op FM",
         patch(VoiceKind::TwoOp, 0, 0),
         0,
         {0, 0, fb(a, 0), {silent, silent, a.modulator, a.carrier}},
         {}},
        {"2-op additive",
         patch(VoiceKind::TwoOp, 1, 0),
         1,
         {0, 0, fb(a, 1), {silent, silent, a.modulator, a.carrier}},
         {}},
        // A 4-op voice: the chip's operators 1..4 on channel 0's then channel 3's slots.
        {"4-op 0,0",
         patch(VoiceKind::FourOp, 0, 0),
         2,
         {1, fb(a, 0), fb(b, 0), {a.modulator, a.carrier, b.modulator, b.carrier}},
         {}},
        {"4-op 1,0",
         patch(VoiceKind::FourOp, 1, 0),
         3,
         {1, fb(a, 1), fb(b, 0), {a.modulator, a.carrier, b.modulator, b.carrier}},
         {}},
        // Two FM pairs at one pitch sound alike without the pairing; the second pair's feedback,
        // unheard in 4-op, would be heard there, so it goes.
        {"4-op 0,1",
         patch(VoiceKind::FourOp, 0, 1),
         4,
         {0, fb(a, 0), 0, {a.modulator, a.carrier, b.modulator, b.carrier}},
         {"feedback of operators 3-4=" + std::to_string((b.channel >> 1) & 7) +
          " (unheard in 4-op)"}},
        {"4-op 1,1",
         patch(VoiceKind::FourOp, 1, 1),
         6,
         {0, fb(a, 1), fb(b, 1), {a.modulator, a.carrier, b.modulator, b.carrier}},
         {"4-op arrangement 1,1 not representable (read as algorithm 6)"}},
        // A double voice: voice 1 on the second half, voice 2 on the first, 6 steps below.
        {"double FM+FM",
         patch(VoiceKind::DoubleVoice, 0, 0, -6),
         4,
         {0, fb(b, 0), fb(a, 0), {b.modulator, b.carrier, a.modulator, a.carrier}},
         {}},
        {"double FM+additive",
         patch(VoiceKind::DoubleVoice, 0, 1),
         5,
         {0, fb(b, 1), fb(a, 0), {b.modulator, b.carrier, a.modulator, a.carrier}},
         {}},
        // Algorithm 5 has its FM pair on the second half: the voices change places.
        {"double additive+FM",
         patch(VoiceKind::DoubleVoice, 1, 0, -3),
         5,
         {0, fb(a, 1), fb(b, 0), {a.modulator, a.carrier, b.modulator, b.carrier}},
         {"voice 2 pitch=-3 steps (as detune 3)"}},
        {"double additive+additive, voice 2 above",
         patch(VoiceKind::DoubleVoice, 1, 1, 4),
         6,
         {0, fb(b, 1), fb(a, 1), {b.modulator, b.carrier, a.modulator, a.carrier}},
         {"voice 2 pitch=+4 steps (as detune 4)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> dropped;
        const authoring::Instrument record = banks::recordOf(c.patch, dropped);
        EXPECT_EQ(record.algorithm(), c.algorithm);
        EXPECT_EQ(record.volume, 64);
        EXPECT_EQ(dropped, c.dropped);
        const Programmed p = program(record);
        EXPECT_EQ(p.fourOp, c.expected.fourOp);
        EXPECT_EQ(p.firstChannel, c.expected.firstChannel);
        EXPECT_EQ(p.secondChannel, c.expected.secondChannel);
        for (size_t o = 0; o < 4; ++o) {
            EXPECT_EQ(p.images[o], c.expected.images[o]) << "operator slot " << o;
        }
    }
    // The spread of a double voice is our detune.
    std::vector<std::string> dropped;
    EXPECT_EQ(banks::recordOf(patch(VoiceKind::DoubleVoice, 0, 0, -6), dropped).detune, 6 << 4);
    EXPECT_EQ(banks::recordOf(patch(VoiceKind::DoubleVoice, 0, 0, -40), dropped).detune, 15 << 4);
}

TEST(PatchMapping, EachFormatHoldsWhatItCanOfARecordAndSaysWhatNot) {
    const bank_fixtures::Voice a = bank_fixtures::sampleVoice(3, false);
    const auto record = [&](uint8_t algorithm, uint8_t feedback, uint8_t detune) {
        authoring::Instrument r;
        r.voice = algorithm;
        r.feedback = feedback;
        r.detune = static_cast<uint8_t>(detune << 4);
        for (auto& op : r.operators) {
            op = a.carrier;
        }
        return r;
    };
    const banks::VoiceRoom twoOp{};
    const banks::VoiceRoom op2{false, true, false};
    const banks::VoiceRoom wopl{true, true, true};
    const banks::VoiceRoom ail{true, false, false};
    authoring::Instrument dressed = record(0, 0x13, 0);
    dressed.voice |= 1 << 3;  // panning right on operators 1-2
    dressed.volume = 40;
    dressed.hasRiff = true;
    dressed.detune |= 2;  // riff speed
    dressed.feedback = 0x09;
    struct Case {
        const char* name;
        authoring::Instrument record;
        banks::VoiceRoom room;
        VoiceKind kind;
        std::vector<std::string> dropped;
    } const cases[] = {
        {"2-op to a 2-op format",
         record(1, 0x03, 0),
         twoOp,
         VoiceKind::TwoOp,
         {"unused operators 3-4"}},
        {"4-op chain to a 2-op format",
         record(2, 0x00, 0),
         twoOp,
         VoiceKind::TwoOp,
         {"operators 3-4 (algorithm 2 needs more than one 2-op voice)"}},
        {"4-op chain to WOPL", record(3, 0x00, 0), wopl, VoiceKind::FourOp, {}},
        {"4-op chain to OP2",
         record(2, 0x00, 0),
         op2,
         VoiceKind::TwoOp,
         {"operators 3-4 (algorithm 2 needs more than one 2-op voice)"}},
        {"two FM pairs, no feedback on 1-2, to WOPL",
         record(4, 0x50, 0),
         wopl,
         VoiceKind::FourOp,
         {}},
        {"two FM pairs, feedback on 1-2, to WOPL",
         record(4, 0x53, 0),
         wopl,
         VoiceKind::DoubleVoice,
         {}},
        {"two FM pairs, detuned, to OP2", record(4, 0x00, 5), op2, VoiceKind::DoubleVoice, {}},
        {"two FM pairs, feedback on 1-2, to AIL",
         record(4, 0x53, 0),
         ail,
         VoiceKind::FourOp,
         {"feedback of operators 1-2=3"}},
        {"all four sounding to AIL",
         record(6, 0x00, 0),
         ail,
         VoiceKind::FourOp,
         {"algorithm 6 (written as 4-op arrangement 1,1)"}},
        {"no voice to WOPL", record(7, 0, 0), wopl, VoiceKind::Blank, {}},
        {"no voice to SBI",
         record(7, 0, 0),
         twoOp,
         VoiceKind::TwoOp,
         {"no chip voice (algorithm 7; written as a silent 2-op voice)"}},
        {"our own fields",
         dressed,
         twoOp,
         VoiceKind::TwoOp,
         {"panning=right both", "instrument riff", "volume=40", "riff-speed=2",
          "feedback of operators 1-2=9 (kept as 1)", "unused operators 3-4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> dropped;
        const OplPatch patch = banks::patchOf(c.record, c.room, dropped);
        EXPECT_EQ(patch.kind, c.kind);
        EXPECT_EQ(dropped, c.dropped);
    }
    // And back: what a format holds reads as the same record.
    for (const auto& [algorithm, feedback, detune, room] :
         {std::tuple{2, 0x35, 0, wopl}, std::tuple{3, 0x35, 0, ail}, std::tuple{4, 0x70, 0, wopl},
          std::tuple{4, 0x76, 9, op2}, std::tuple{5, 0x21, 3, op2}, std::tuple{6, 0x44, 0, wopl}}) {
        SCOPED_TRACE(algorithm);
        const authoring::Instrument original =
            record(static_cast<uint8_t>(algorithm), static_cast<uint8_t>(feedback),
                   static_cast<uint8_t>(detune));
        std::vector<std::string> dropped;
        const authoring::Instrument again =
            banks::recordOf(banks::patchOf(original, room, dropped), dropped);
        EXPECT_TRUE(dropped.empty()) << dropped.front();
        EXPECT_EQ(again.voice, original.voice);
        EXPECT_EQ(again.feedback, original.feedback);
        EXPECT_EQ(again.detune, original.detune);
        EXPECT_EQ(again.operators, original.operators);
    }
}

}  // namespace
