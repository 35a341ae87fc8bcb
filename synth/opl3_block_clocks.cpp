#include "synth/opl3_block_clocks.h"

namespace synth {

namespace {

inline uint32_t noiseAfter(const uint32_t (&jump)[3][256], uint32_t n) {
    return jump[0][n & 0xFF] ^ jump[1][(n >> 8) & 0xFF] ^ jump[2][(n >> 16) & 0x7F];
}

}  // namespace

uint8_t BlockClocks::tremoloAt(unsigned position, const Globals& globals) {
    return static_cast<uint8_t>((position < 105 ? position : 210u - position) >>
                                globals.tremoloShift);
}

unsigned BlockClocks::blockLength(const Clocks& clocks, const Globals& globals, bool tremoloUnheard,
                                  bool& pastTremolo) {
    pastTremolo = false;
    if (clocks.tremolo != tremoloAt(clocks.tremoloPosition, globals)) {
        return 1;
    }
    const uint32_t counter = clocks.frameCounter;
    const unsigned vibratoStep = 1024 - (counter & 1023);
    // A slot at rest gives only signs, whatever its level, so the tremolo's steps matter only
    // while a slot with AM sounds.
    if (tremoloUnheard) {
        pastTremolo = true;
        return vibratoStep;
    }
    unsigned position = clocks.tremoloPosition;
    unsigned end = 64 - (counter & 63);  // the frames up to the end of the next tremolo step
    for (; end < vibratoStep; end += 64) {
        position = (position + 1) % 210;
        if (tremoloAt(position, globals) != clocks.tremolo) {
            return end;
        }
    }
    return vibratoStep;
}

// Far from the envelope timer's wrap (all but once in twenty days of sound) its ticks are only a
// count: its state on each frame is worked out when an envelope asks. Near the wrap it goes frame
// by frame, its rows made.
void BlockClocks::run(Clocks& clocks, unsigned n, const Globals& globals, const Tables& t) {
    Clocks& k = clocks;
    start_ = clocks;
    frames_ = n;
    rowsMade_ = false;
    stepSumsMade_ = 0;
    nearWrap_ = k.egTimerWrapped || k.egTimer + n + 1 >= (uint64_t{1} << 36);
    if (nearWrap_) {
        clearTickRows(n);
        rowsNearWrap(k, n);
        rowsMade_ = true;
    } else {
        const uint64_t ticks = k.egState == 1 ? (n + 1) / 2 : n / 2;
        if (ticks > 0) {
            const uint64_t last = k.egTimer + ticks - 1;
            k.egAdd = static_cast<uint8_t>(lowestSetBitPosition(last));
            k.egTimerLow = static_cast<uint8_t>(last & 3);
            k.egTimer += ticks;
        }
        k.egState = static_cast<uint8_t>(k.egState ^ (n & 1u));
    }
    runShared(k, n, globals, t, noise_);
}

// The noise register, the tremolo and vibrato positions and the frame count.
void BlockClocks::runShared(Clocks& k, unsigned n, const Globals& globals, const Tables& t,
                            uint32_t* noise) {
    // The noise register steps once per slot, 36 times a frame. Only the drums read it.
    if (globals.rhythm) {
        for (unsigned f = 0; f < n; ++f) {
            noise[f] = k.noise;
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    } else {
        unsigned f = 0;
        for (; f + 64 <= n; f += 64) {
            k.noise = noiseAfter(t.noiseChunk, k.noise);
        }
        for (; f < n; ++f) {
            k.noise = noiseAfter(t.noiseFrame, k.noise);
        }
    }
    // The tremolo position steps at the end of every frame f with f % 64 = 63, the vibrato's
    // at every f % 1024 = 1023 (a block ends there, so at its last frame). The counter wraps at
    // a multiple of both.
    const uint64_t first = k.frameCounter;
    const uint64_t end = first + n;
    const auto steps = static_cast<unsigned>((end >> 6) - (first >> 6));
    k.tremoloPosition = static_cast<uint8_t>((k.tremoloPosition + steps) % 210);
    const auto vibratoSteps = static_cast<unsigned>((end >> 10) - (first >> 10));
    k.vibratoPosition = static_cast<uint8_t>((k.vibratoPosition + vibratoSteps) & 7);
    k.frameCounter += n;
    k.tremolo = tremoloAt(k.tremoloPosition, globals);
}

void BlockClocks::clearTickRows(unsigned n) {
    const unsigned words = (n + 63) / 64;
    for (uint64_t(&frames)[blockWords] : tickFrames_) {
        std::fill(frames, frames + words, uint64_t{0});
    }
}

void BlockClocks::makeRows() {
    if (rowsMade_) {
        return;
    }
    rowsMade_ = true;
    clearTickRows(frames_);
    Clocks k = start_;
    rows(k, frames_);
}

const uint8_t* BlockClocks::clockRow() {
    makeRows();
    return clock_;
}

void BlockClocks::rowsNearWrap(Clocks& k, unsigned n) {
    for (unsigned f = 0; f < n; ++f) {
        clock_[f] = static_cast<uint8_t>(clockIndex(k.egState, k.egAdd, k.egTimerLow));
        if (k.egState == 1) {
            tickFrames_[k.egAdd][f / 64] |= uint64_t{1} << (f % 64);
            k.egAdd = static_cast<uint8_t>(lowestSetBitPosition(k.egTimer));
            k.egTimerLow = static_cast<uint8_t>(k.egTimer & 3);
        }
        if (k.egState == 1 || k.egTimerWrapped) {
            const uint64_t next = k.egTimer + 1;
            k.egTimerWrapped = (next >> 36) != 0;
            k.egTimer = next & ((uint64_t{1} << 36) - 1);
        } else {
            k.egTimerWrapped = false;
        }
        k.egState ^= 1;
    }
}

// The envelope clock ticks on every other frame: a frame without a tick, then one with, each
// tick taking the timer's lowest set bit and two lowest bits for the frames after it.
void BlockClocks::rows(Clocks& k, unsigned n) {
    if (nearWrap_) {
        rowsNearWrap(k, n);
        return;
    }
    unsigned add = k.egAdd;
    unsigned low = k.egTimerLow;
    uint64_t timer = k.egTimer;
    const auto tick = [&](unsigned f) {
        clock_[f] = static_cast<uint8_t>(clockIndex(1, add, low));
        tickFrames_[add][f / 64] |= uint64_t{1} << (f % 64);
        add = lowestSetBitPosition(timer);
        low = static_cast<unsigned>(timer & 3);
        ++timer;
    };
    unsigned f = 0;
    if (k.egState == 1 && n > 0) {
        tick(0);
        f = 1;
    }
    for (; f + 2 <= n; f += 2) {
        clock_[f] = static_cast<uint8_t>(clockIndex(0, add, low));
        tick(f + 1);
    }
    if (f < n) {
        clock_[f] = static_cast<uint8_t>(clockIndex(0, add, low));
    }
}

const uint16_t* BlockClocks::stepSums(unsigned rate, const Tables& t) {
    const unsigned n = frames_;
    uint16_t* sum = stepSums_[rate - firstSummedRate];
    const auto bit = static_cast<uint16_t>(1u << (rate - firstSummedRate));
    if ((stepSumsMade_ & bit) == 0) {
        stepSumsMade_ = static_cast<uint16_t>(stepSumsMade_ | bit);
        makeRows();
        const uint8_t* step = t.envelopeStep[rate];
        uint16_t total = 0;
        for (unsigned f = 0; f < n; ++f) {
            sum[f] = total;
            total = static_cast<uint16_t>(total + step[clock_[f]]);
        }
        for (unsigned f = n; f < n + lanes + 1; ++f) {
            sum[f] = total;
        }
    }
    return sum;
}

}  // namespace synth
