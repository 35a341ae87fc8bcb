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
std::vector<int16_t> renderInPieces(const RegisterTrace& trace, unsigned maxPiece, unsigned probe,
                                    unsigned seed) {
    std::mt19937 random(seed);
    auto synth = std::make_unique<Opl3Synth>();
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
        RegisterTrace trace;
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

}  // namespace
