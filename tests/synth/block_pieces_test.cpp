// The synth computes frames ahead of what generate hands out and sets a family of slots back when
// a write lands inside what it has computed. None of that may show: generate in pieces of any
// size, with writes between them, gives the frames of a synth that computes exactly what is
// asked, and isSilent between pieces says what the chip's state says.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

namespace {

const std::string streamDirectory = FMTUNE_SYNTH_STREAMS;

bool allAtRest(Opl3Synth& synth) {
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        const Opl3Synth::SlotState state = synth.slotState(s);
        if (state.keyed || state.attenuation != synth::routSilent ||
            state.phase != synth::EgPhase::Release) {
            return false;
        }
    }
    return true;
}

// Renders the trace a piece at a time: pieces of 1..maxPiece frames, cut at every write's frame
// as a player's calls are. Every `probe` pieces, isSilent is checked against the slots' state,
// which slotState reads after dropping whatever had been computed ahead.
// A fixed mask (see Opl3Synth::fixChannelMask) changes the frames but not the answers.
std::vector<int16_t> renderInPieces(const ParsedTrace& trace, unsigned maxPiece, unsigned probe,
                                    unsigned seed, uint32_t fixedMask = Opl3Synth::allChannels) {
    std::mt19937 random(seed);
    auto synth = std::make_unique<Opl3Synth>();
    if (fixedMask != Opl3Synth::allChannels) {
        synth->fixChannelMask(fixedMask);
    }
    auto checker = std::make_unique<Opl3Synth>();
    std::vector<int16_t> out(trace.frames * 2);
    std::vector<int16_t> scratch(trace.frames * 2);
    size_t next = 0;
    unsigned pieces = 0;
    for (uint64_t frame = 0; frame < trace.frames;) {
        while (next < trace.writes.size() && trace.writes[next].frame <= frame) {
            synth->write(trace.writes[next].reg, trace.writes[next].value);
            checker->write(trace.writes[next].reg, trace.writes[next].value);
            ++next;
        }
        uint64_t until = std::min<uint64_t>(frame + 1 + random() % maxPiece, trace.frames);
        if (next < trace.writes.size()) {
            until = std::min(until, trace.writes[next].frame);
        }
        synth->generate(out.data() + 2 * frame, until - frame);
        checker->generate(scratch.data() + 2 * frame, until - frame);
        frame = until;
        if (++pieces % probe == 0) {
            // The checker settles at every probe; the synth is only asked.
            EXPECT_EQ(synth->isSilent(), allAtRest(*checker)) << "after frame " << frame;
        }
    }
    return out;
}

TEST(BlockPieces, AnyCutOfTheFramesGivesTheSameRender) {
    for (const char* name : {"adversarial-1", "adversarial-paced-3", "writes-between-frames",
                             "rhythm-instruments", "envelope-rates"}) {
        ParsedTrace trace;
        std::string error;
        ASSERT_TRUE(readRegisterTrace(streamDirectory + "/" + name + ".trace", trace, error))
            << error;
        auto whole = std::make_unique<Opl3Synth>();
        const std::vector<int16_t> expected = renderRegisterTrace(trace, *whole);
        for (unsigned maxPiece : {1u, 3u, 70u, 1000u}) {
            EXPECT_EQ(renderInPieces(trace, maxPiece, 7, maxPiece), expected)
                << name << " in pieces of up to " << maxPiece << " frames";
        }
    }
}

// The chip's state asked after every piece, also where a block starts with the whole chip at rest
// just after a slot came to rest in the block before, and with the unheard families of a fixed
// mask followed only as far as their envelopes.
TEST(BlockPieces, IsSilentAfterEveryPieceSaysWhatTheSlotsSay) {
    for (const char* name : {"adversarial-1", "adversarial-paced-1", "envelope-rates"}) {
        ParsedTrace trace;
        std::string error;
        ASSERT_TRUE(readRegisterTrace(streamDirectory + "/" + name + ".trace", trace, error))
            << error;
        for (const uint32_t mask : {Opl3Synth::allChannels, 1u << 4, 0u}) {
            SCOPED_TRACE(std::string(name) + ", mask " + std::to_string(mask));
            renderInPieces(trace, 40, 1, 5, mask);
        }
    }
}

struct Write {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
};

// The writes at their frames, against a synth that drops what it computed ahead before every
// write, so that each write is decoded where it lands and starts a block of its own.
void expectSameAsSettling(const std::vector<Write>& writes, uint64_t frames) {
    auto synth = std::make_unique<Opl3Synth>();
    auto settling = std::make_unique<Opl3Synth>();
    std::vector<int16_t> out(2 * frames);
    std::vector<int16_t> expected(2 * frames);
    uint64_t done = 0;
    for (const Write& w : writes) {
        synth->generate(out.data() + 2 * done, w.frame - done);
        settling->generate(expected.data() + 2 * done, w.frame - done);
        done = w.frame;
        synth->write(w.reg, w.value);
        settling->slotState(0);
        settling->write(w.reg, w.value);
    }
    synth->generate(out.data() + 2 * done, frames - done);
    settling->generate(expected.data() + 2 * done, frames - done);
    EXPECT_EQ(out, expected);
}

// A write that puts back the value a register holds mostly changes nothing and sets nothing
// back; but the mode switch changes what some such writes mean (0xE0's third waveform bit, 0x104
// and 0xC0 wiring a pair or not), and those must still be heard from their frame. Against a
// synth that drops what it computed ahead before every write, so that each write is decoded
// where it lands.
TEST(BlockPieces, ARepeatedValueThatNowMeansSomethingElseIsHeardFromItsFrame) {
    const std::vector<Write> writes = {
        {0, 0x105, 0x01},   {0, 0x104, 0x01},   {0, 0x020, 0x21},   {0, 0x023, 0x21},
        {0, 0x026, 0x21},   {0, 0x029, 0x21},   {0, 0x060, 0xF0},   {0, 0x063, 0xF0},
        {0, 0x066, 0xF0},   {0, 0x069, 0xF0},   {0, 0x0E0, 0x06},   {0, 0x0E3, 0x05},
        {0, 0x0C0, 0x3E},   {0, 0x0C3, 0x31},   {0, 0x0A0, 0x41},   {0, 0x0B0, 0x32},
        {90, 0x105, 0x00},  {91, 0x0E0, 0x06},  {92, 0x104, 0x01},  {93, 0x0C0, 0x3E},
        {130, 0x105, 0x01}, {131, 0x104, 0x01}, {132, 0x0E3, 0x05}, {133, 0x0C3, 0x31},
        {170, 0x0B0, 0x32},
    };
    expectSameAsSettling(writes, 400);
}

// With every slot at rest a block runs past the tremolo's steps, AM or not; a key-on of a slot
// with AM then cuts it, so that the slot sounds at the tremolo of its frames (a step of the deep
// tremolo's value lies between the block's start and the key-on).
TEST(BlockPieces, AKeyOnAfterRestHearsTheTremoloOfItsFrame) {
    const std::vector<Write> writes = {
        {0, 0x0BD, 0x80}, {0, 0x020, 0xA1},    {0, 0x023, 0xA1},    {0, 0x040, 0x3F},
        {0, 0x043, 0x00}, {0, 0x063, 0xF0},    {0, 0x083, 0x00},    {0, 0x0A0, 0x41},
        {0, 0x0B0, 0x12}, {2050, 0x0B0, 0x32}, {2600, 0x0B0, 0x12}, {6200, 0x0B0, 0x32},
    };
    expectSameAsSettling(writes, 9000);
}

}  // namespace
