// Frame 0 of a segment may see a key-on; after it the key stays as it is to the segment's end,
// so each phase runs in its own loop, and a phase that cannot move takes no loop at all.
#include "synth/opl3_envelope.h"

#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"

using synth::EgPhase;
using synth::Slot;

namespace {

using synth::SparseSteps;

constexpr uint16_t stepOfShift[4] = {0, 1, 2, 4};
constexpr uint16_t offFrom = 0x1F8;  // from here a decaying envelope drops to silence

struct Rates {
    const uint8_t* attack;
    const uint8_t* decay;
    const uint8_t* sustain;  // the hold of a sustained envelope never steps
    const uint8_t* release;
    // The rows' effective rates, stoppedRate for a rate register of 0.
    unsigned decayRate;
    unsigned sustainRate;
    unsigned releaseRate;
    bool instantAttack;
};

Rates ratesOf(const synth::Tables& t, const Slot& slot) {
    return Rates{t.envelopeShift[slot.attackRate],
                 t.envelopeShift[slot.decayRate],
                 t.envelopeShift[slot.sustainRate],
                 t.envelopeShift[slot.releaseRate],
                 slot.decayRate,
                 slot.sustainRate,
                 slot.releaseRate,
                 slot.instantAttack};
}

inline uint16_t levelOf(uint32_t rout, uint32_t add) {
    return static_cast<uint16_t>((rout + add) << 3);
}

// One frame, every case: the first frame of a segment, where a key-on can happen.
uint16_t firstFrame(Slot& slot, const Rates& rates, uint32_t add, unsigned clock, bool keyOn) {
    const uint16_t level = levelOf(slot.rout, add);
    const uint8_t* row = rates.release;
    if (keyOn || slot.egPhase == EgPhase::Attack) {
        row = rates.attack;
    } else if (slot.egPhase == EgPhase::Decay) {
        row = rates.decay;
    } else if (slot.egPhase == EgPhase::Sustain) {
        row = rates.sustain;
    }
    const unsigned shift = row[clock];
    const bool off = slot.rout >= offFrom;
    int32_t r = slot.rout;
    if (keyOn && rates.instantAttack) {
        r = 0;
    }
    if (slot.egPhase != EgPhase::Attack && !keyOn && off) {
        r = 0x1FF;
    }
    int32_t increment = 0;
    switch (slot.egPhase) {
        case EgPhase::Attack:
            if (slot.rout == 0) {
                slot.egPhase = EgPhase::Decay;
            } else if (slot.key != 0 && shift > 0 && !rates.instantAttack) {
                increment = (~static_cast<int32_t>(slot.rout)) >> (4 - shift);
            }
            break;
        case EgPhase::Decay:
            if ((slot.rout >> 4) == slot.sustainLevel) {
                slot.egPhase = EgPhase::Sustain;
            } else if (!off && !keyOn) {
                increment = stepOfShift[shift];
            }
            break;
        default:
            if (!off && !keyOn) {
                increment = stepOfShift[shift];
            }
            break;
    }
    slot.rout = static_cast<uint16_t>((r + increment) & 0x1FF);
    if (keyOn) {
        slot.egPhase = EgPhase::Attack;
    } else if (slot.key == 0) {
        slot.egPhase = EgPhase::Release;
    }
    return level;
}

void fill(uint16_t* level, unsigned from, unsigned n, uint16_t value) {
    synth::fillInEights(level, from, n, value);
}

// True when any of eight lanes is set.
template <typename Mask>
inline bool anyOf(Mask mask) {
    uint64_t words[2];
    std::memcpy(words, &mask, sizeof words);
    return (words[0] | words[1]) != 0;
}

// A falling envelope's steps over a run of frames, from one of two sources. Fast rates step
// nearly every frame: the sums of their steps since the block's start make eight frames at a time
// one addition. Slow rates (below 48) step by one, and only on the few frames whose clock state
// says so: those frames as bits, and the frames between them filled at once.
struct SummedSteps {
    const uint16_t* sum;

    unsigned at(unsigned f) const { return static_cast<unsigned>(sum[f + 1] - sum[f]); }

    // Frames from f for as long as rout stays below `below` (where the frame-by-frame steps take
    // over): each frame's rout is the one at f plus the steps taken since. Returns the frame
    // reached; rout is moved there.
    unsigned fallBelow(uint16_t& rout, unsigned below, uint32_t add, unsigned f, unsigned n,
                       uint16_t* level) const {
        const auto limit = static_cast<uint16_t>(below);
        while (f < n) {
            synth::Steps steps;
            std::memcpy(&steps, sum + f, sizeof steps);
            const synth::Steps r = steps + static_cast<uint16_t>(rout - sum[f]);
            if (anyOf(r >= limit)) {
                break;
            }
            const synth::Steps l = (r + static_cast<uint16_t>(add)) << 3;
            std::memcpy(level + f, &l, sizeof l);
            const unsigned next = std::min(f + synth::lanes, n);
            rout = static_cast<uint16_t>(rout + sum[next] - sum[f]);
            f = next;
        }
        return f;
    }
};

// Sustain (not held) and release: one step size per frame until the envelope runs out.
template <typename Steps>
void fallUntilEnd(uint16_t& rout, const Steps& steps, uint32_t add, unsigned f, unsigned n,
                  uint16_t* level) {
    while (f < n) {
        if (rout == 0x1FF) {
            fill(level, f, n, levelOf(rout, add));
            return;
        }
        f = steps.fallBelow(rout, offFrom, add, f, n, level);
        for (const unsigned end = std::min(f + synth::lanes, n); f < end; ++f) {
            level[f] = levelOf(rout, add);
            rout = rout >= offFrom ? uint16_t{0x1FF} : static_cast<uint16_t>(rout + steps.at(f));
        }
    }
}

// Attack: rout falls by a share of itself on the frames the rate steps, until it reaches 0 and
// the decay begins. An attack that cannot move (rate 0, or an instant one past its key-on) holds.
unsigned attackUntilPeak(Slot& slot, uint16_t& rout, const uint8_t* shifts, const uint8_t* clock,
                         uint32_t add, unsigned f, unsigned n, uint16_t* level) {
    if (shifts == nullptr) {
        fill(level, f, n, levelOf(rout, add));
        return n;
    }
    for (; f < n; ++f) {
        level[f] = levelOf(rout, add);
        if (rout == 0) {
            slot.egPhase = EgPhase::Decay;
            return f + 1;
        }
        const unsigned shift = shifts[clock[f]];
        if (shift > 0) {
            rout = static_cast<uint16_t>((rout + ((~static_cast<int32_t>(rout)) >> (4 - shift))) &
                                         0x1FF);
        }
    }
    return f;
}

// Decay: until rout reaches the sustain level's window of 16, or the bottom where it drops out.
// Returns the frame reached; the phase becomes sustain if it got there.
template <typename Steps>
unsigned decayUntilSustain(Slot& slot, uint16_t& rout, const Steps& steps, uint32_t add, unsigned f,
                           unsigned n, uint16_t* level) {
    const unsigned sustainFrom = slot.sustainLevel * 16u;
    while (f < n) {
        const bool reached = (rout >> 4) == slot.sustainLevel;
        if (rout == 0x1FF && !reached) {
            fill(level, f, n, levelOf(rout, add));  // held at the bottom, short of SL 15
            return n;
        }
        const unsigned below = reached              ? 0u
                               : rout < sustainFrom ? std::min<unsigned>(sustainFrom, offFrom)
                                                    : offFrom;
        f = steps.fallBelow(rout, below, add, f, n, level);
        for (const unsigned end = std::min(f + synth::lanes, n); f < end; ++f) {
            level[f] = levelOf(rout, add);
            const bool off = rout >= offFrom;
            if ((rout >> 4) == slot.sustainLevel) {
                slot.egPhase = EgPhase::Sustain;
                if (off) {
                    rout = 0x1FF;
                }
                return f + 1;
            }
            rout = off ? uint16_t{0x1FF} : static_cast<uint16_t>(rout + steps.at(f));
        }
    }
    return f;
}

}  // namespace

namespace synth {

EnvelopeRun runEnvelope(const Tables& t, BlockClocks& clocks, unsigned from, Slot& slot, unsigned n,
                        uint32_t tremolo, bool keyOn, uint16_t* level, uint16_t* stepFrames) {
    const uint32_t add = slot.fixedLevel + (slot.tremolo ? tremolo : 0u);
    // A slot that has run out with no key: nothing moves until a key-on.
    if (slot.key == 0 && slot.egPhase == EgPhase::Release && slot.rout == 0x1FF) {
        return EnvelopeRun{true, 0, levelOf(0x1FF, add)};
    }
    // Outside the attack the attenuation only grows, so a slot that starts the segment at 72 dB
    // or more down (the largest wave entry then shifts out entirely) stays silent to its end.
    const bool silent = !keyOn && slot.egPhase != EgPhase::Attack && slot.rout + add >= 0x180;
    // A sustained envelope held with its key: nothing moves through the segment.
    if (slot.egPhase == EgPhase::Sustain && slot.key != 0 && slot.sustainRate == stoppedRate &&
        slot.rout < offFrom) {
        return EnvelopeRun{silent, 0, levelOf(slot.rout, add)};
    }
    const Rates rates = ratesOf(t, slot);
    const uint16_t initial = slot.rout;
    const uint16_t first = firstFrame(slot, rates, add, clocks.clockAt(from), keyOn);
    uint16_t rout = slot.rout;
    if (n == 1) {
        return EnvelopeRun{silent, 0, first};
    }
    const bool stuck =
        rout != 0 && (rates.instantAttack || rates.attack == t.envelopeShift[stoppedRate]);
    if (rout == initial) {
        // Nothing moves before the last frame: an attack that cannot, or the bottom.
        if (slot.egPhase == EgPhase::Attack ? stuck : rout == 0x1FF) {
            return EnvelopeRun{silent, 0, first};
        }
        // A slow rate steps by one on a few frames: those frames instead of a row, while the
        // steps reach neither the sustain level's window (which ends the decay: a decay in it
        // now, just begun at the peak, ends on the next frame) nor the bottom (where the envelope
        // drops out).
        const bool decay = slot.egPhase == EgPhase::Decay;
        const unsigned rate = decay                              ? rates.decayRate
                              : slot.egPhase == EgPhase::Sustain ? rates.sustainRate
                                                                 : rates.releaseRate;
        if (slot.egPhase != EgPhase::Attack && rout < offFrom &&
            (rate < 48 || rate == stoppedRate) && !(decay && (rout >> 4) == slot.sustainLevel)) {
            const unsigned window = slot.sustainLevel * 16u;
            const unsigned limit =
                decay && rout < window ? std::min<unsigned>(window, offFrom) : offFrom;
            const SparseSteps steps = clocks.sparseSteps(rate, from);
            unsigned count = 0;
            unsigned f = steps.nextStep(1, n - 1);
            for (; f < n - 1 && count < maxLevelSteps && rout + count + 1u < limit;
                 f = steps.nextStep(f + 1, n - 1)) {
                stepFrames[count++] =
                    static_cast<uint16_t>(f + 1);  // the level from the next frame
            }
            if (f >= n - 1) {
                slot.rout = static_cast<uint16_t>(rout + count + steps.at(n - 1));
                return EnvelopeRun{silent, static_cast<uint8_t>(count), first};
            }
        }
    }
    level[0] = first;
    unsigned f = 1;
    if (slot.egPhase == EgPhase::Attack) {
        const uint8_t* clock = stuck ? nullptr : clocks.clockRow() + from;
        f = attackUntilPeak(slot, rout, stuck ? nullptr : rates.attack, clock, add, f, n, level);
    }
    if (slot.egPhase == EgPhase::Decay && f < n) {
        if (rates.decayRate < 48 || rates.decayRate == stoppedRate) {
            f = decayUntilSustain(slot, rout, clocks.sparseSteps(rates.decayRate, from), add, f, n,
                                  level);
        } else {
            f = decayUntilSustain(slot, rout,
                                  SummedSteps{clocks.stepSums(rates.decayRate, t) + from}, add, f,
                                  n, level);
        }
    }
    if (f < n) {
        const bool sustain = slot.egPhase == EgPhase::Sustain;
        const unsigned rate = sustain ? rates.sustainRate : rates.releaseRate;
        if (rout == 0x1FF || (rate == stoppedRate && rout < offFrom)) {
            fill(level, f, n, levelOf(rout, add));
        } else if (rate < 48 || rate == stoppedRate) {
            fallUntilEnd(rout, clocks.sparseSteps(rate, from), add, f, n, level);
        } else {
            fallUntilEnd(rout, SummedSteps{clocks.stepSums(rate, t) + from}, add, f, n, level);
        }
    }
    slot.rout = rout;
    return EnvelopeRun{silent, levelRow, first};
}

}  // namespace synth
