// The chip's clocks through one block: how long a block runs (to the next step of the tremolo's
// value or the vibrato's position), the envelope clock's state on each of its frames, the frames
// on which each slow rate steps, how far each fast rate has stepped by each frame, and the noise
// register on each frame for the drums. The envelope clock's ticks are only a count until an
// envelope asks for its state: most blocks never need it frame by frame.
#ifndef FMTUNE_SYNTH_OPL3_BLOCK_CLOCKS_H
#define FMTUNE_SYNTH_OPL3_BLOCK_CLOCKS_H

#include <algorithm>
#include <cstdint>

#include "synth/opl3_chip_state.h"
#include "synth/opl3_lanes.h"
#include "synth/opl3_tables.h"

namespace synth {

// The frames of a segment on which a slow rate (below 48) steps its envelope by one.
struct SparseSteps {
    // Near the envelope timer's wrap, bit f of the OR of up to three rows; elsewhere up to three
    // runs of frames, one every 2^shift frames from `first`, and one frame besides (`single`).
    // Frames of the block; the segment's frame f is its frame f + offset.
    const uint64_t* rows[3];
    unsigned rowCount;
    uint32_t first[3];
    uint32_t shift[3];
    unsigned runs;
    uint32_t single;
    unsigned offset;

    static constexpr uint32_t never = 1u << 20;  // past any block

    uint64_t word(unsigned w) const {
        uint64_t bits = 0;
        for (unsigned r = 0; r < rowCount; ++r) {
            bits |= rows[r][w];
        }
        return bits;
    }

    unsigned at(unsigned f) const {
        const unsigned g = f + offset;
        if (rowCount != 0) {
            return static_cast<unsigned>((word(g / 64) >> (g % 64)) & 1u);
        }
        bool steps = g == single;
        for (unsigned r = 0; r < runs; ++r) {
            steps = steps || (g >= first[r] && ((g - first[r]) & ((1u << shift[r]) - 1)) == 0);
        }
        return steps ? 1u : 0u;
    }

    // The first frame from f on that steps, or n.
    unsigned nextStep(unsigned f, unsigned n) const {
        const unsigned g = f + offset;
        const unsigned end = n + offset;
        if (rowCount != 0) {
            for (unsigned w = g / 64; w * 64 < end; ++w) {
                const uint64_t ahead = w == g / 64 ? word(w) >> (g % 64) << (g % 64) : word(w);
                if (ahead != 0) {
                    return std::min(
                        n, w * 64 + static_cast<unsigned>(__builtin_ctzll(ahead)) - offset);
                }
            }
            return n;
        }
        uint32_t next = single >= g ? single : never;
        for (unsigned r = 0; r < runs; ++r) {
            const uint32_t period = 1u << shift[r];
            const uint32_t c =
                first[r] >= g ? first[r] : first[r] + ((g - first[r] + period - 1) & ~(period - 1));
            next = std::min(next, c);
        }
        return next >= end ? n : next - offset;
    }

    // Frames from f while rout stays below `below`, each frame's level written; rout is moved
    // there. Returns the frame reached.
    unsigned fallBelow(uint16_t& rout, unsigned below, uint32_t add, unsigned f, unsigned n,
                       uint16_t* level) const {
        while (f < n && rout < below) {
            const unsigned step = nextStep(f, n);
            const unsigned end = std::min(step + 1, n);
            fillInEights(level, f, end, static_cast<uint16_t>((rout + add) << 3));
            if (step < n) {
                ++rout;
            }
            f = end;
        }
        return f;
    }
};

// The position + 1 of the timer's lowest set bit among its low 13, 0 for none.
inline unsigned lowestSetBitPosition(uint64_t timer) {
    const uint64_t low = timer & 0x1FFF;
    return low == 0 ? 0u : static_cast<unsigned>(__builtin_ctzll(low)) + 1;
}

class BlockClocks {
  public:
    // The frames of the block that starts at `clocks`: up to the next step of the vibrato's
    // position (every 1024 frames) or of the tremolo's value (its position steps every 64 frames,
    // the value every 4 or 16 steps), or on to the vibrato's when nothing hears the tremolo
    // (`pastTremolo` then says so); a single frame after a 0xBD write changed the tremolo's
    // depth, which the chip takes up only after one more frame at the old one.
    static unsigned blockLength(const Clocks& clocks, const Globals& globals, bool tremoloUnheard,
                                bool& pastTremolo);
    static uint8_t tremoloAt(unsigned position, const Globals& globals);

    // Moves `clocks` n frames on from the block's start, which it keeps.
    void run(Clocks& clocks, unsigned n, const Globals& globals, const Tables& t);
    const Clocks& start() const { return start_; }

    // The envelope clock's state on frame f of the block (see clockIndex).
    unsigned clockAt(unsigned f) const;
    // The same for every frame, for the attacks that read them.
    const uint8_t* clockRow();
    // The steps a fast rate (48..63) has taken by each frame of the block (entry f: the steps of
    // frames 0..f-1; entries from its end on hold the total).
    const uint16_t* stepSums(unsigned rate, const Tables& t);
    // A slow rate's steps, frames counted from `offset`.
    SparseSteps sparseSteps(unsigned rate, unsigned offset) const;
    // The noise register on frame f, in rhythm mode.
    uint32_t noise(unsigned f) const { return noise_[f]; }

  private:
    void makeRows();
    void clearTickRows(unsigned n);
    void rows(Clocks& k, unsigned n);
    void rowsNearWrap(Clocks& k, unsigned n);
    static void runShared(Clocks& k, unsigned n, const Globals& globals, const Tables& t,
                          uint32_t* noise);

    static constexpr unsigned firstSummedRate = 48;
    Clocks start_;
    unsigned frames_ = 0;
    bool rowsMade_ = false;
    bool nearWrap_ = false;
    uint8_t clock_[blockFramesMax];
    // Bit f: frame f ticks with the timer's lowest set bit at e - 1.
    uint64_t tickFrames_[14][blockWords] = {};
    uint16_t stepSums_[stoppedRate - firstSummedRate][blockFramesMax + 9];
    uint16_t stepSumsMade_ = 0;
    uint32_t noise_[blockFramesMax];
};

// Read by every envelope of every segment: here, where they can be taken in.

// Each tick (every other frame) takes the timer's lowest set bit and two lowest bits for the
// frames after it.
inline unsigned BlockClocks::clockAt(unsigned f) const {
    if (rowsMade_) {
        return clock_[f];
    }
    const Clocks& k = start_;
    const unsigned state = k.egState ^ (f & 1u);
    const unsigned ticks = k.egState == 1 ? (f + 1) / 2 : f / 2;  // the ticks before frame f
    if (ticks == 0) {
        return clockIndex(state, k.egAdd, k.egTimerLow);
    }
    const uint64_t last = k.egTimer + ticks - 1;
    return clockIndex(state, lowestSetBitPosition(last), static_cast<unsigned>(last & 3));
}

// Slow rates step by one on the frames whose envelope clock ticks with the timer's lowest set
// bit where the rate's row says: rate high bits + that position 12 always, 13 and 14 as the
// rate's low bits pick.
inline SparseSteps BlockClocks::sparseSteps(unsigned rate, unsigned offset) const {
    SparseSteps steps{{nullptr, nullptr, nullptr}, 0, {}, {}, 0, SparseSteps::never, offset};
    if (rate >= 48) {
        return steps;  // the stopped rate
    }
    const unsigned high = rate >> 2;
    const unsigned low = rate & 3;
    unsigned adds[3] = {12 - high, 0, 0};
    unsigned count = 1;
    if ((low & 2) != 0 && 13 - high < 14) {
        adds[count++] = 13 - high;
    }
    if ((low & 1) != 0 && 14 - high < 14) {
        adds[count++] = 14 - high;
    }
    if (nearWrap_) {
        for (unsigned r = 0; r < count; ++r) {
            steps.rows[steps.rowCount++] = tickFrames_[adds[r]];
        }
        return steps;
    }
    // The block's k-th tick (frame ticking + 2k) takes the position + 1 of the lowest set bit of
    // the timer before its k - 1-th increment (the first takes the clock's own): position a - 1
    // comes round every 2^a ticks.
    const Clocks& k = start_;
    const uint32_t ticking = k.egState == 1 ? 0u : 1u;
    const auto timer = static_cast<uint32_t>(k.egTimer);
    for (unsigned r = 0; r < count; ++r) {
        const unsigned a = adds[r];
        const uint32_t firstTick = 1 + (((1u << (a - 1)) - timer) & ((1u << a) - 1));
        steps.first[r] = ticking + 2 * firstTick;
        steps.shift[r] = a + 1;
        if (k.egAdd == a) {
            steps.single = ticking;
        }
    }
    steps.runs = count;
    return steps;
}

}  // namespace synth

#endif
