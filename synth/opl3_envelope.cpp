// The envelope generator over one chunk of frames, for one slot: the attenuation each frame's
// output uses (as level * 8, ready to add to a waveform's log), and rout moved as the chip moves
// it. Frame 0 may see a key-on; after it the key stays as it is to the chunk's end, so each
// phase runs in its own loop, and a phase that cannot move fills the chunk at once.
#include <algorithm>

#include "synth/opl3_lanes.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using opl3::EgPhase;
using opl3::Slot;

namespace {

constexpr uint16_t stepOfShift[4] = {0, 1, 2, 4};
constexpr uint16_t offFrom = 0x1F8;  // from here a decaying envelope drops to silence

struct Rates {
    const uint8_t* attack;
    const uint8_t* decay;
    const uint8_t* sustain;  // the hold of a sustained envelope never steps
    const uint8_t* release;
    bool instantAttack;
};

Rates ratesOf(const opl3::Tables& t, const Slot& slot, unsigned keyScale) {
    auto row = [&](unsigned reg) {
        const unsigned rate = reg == 0 ? opl3::stoppedRate : std::min(keyScale + 4 * reg, 63u);
        return t.envelopeShift[rate];
    };
    const unsigned attack = std::min(keyScale + 4u * slot.attack, 63u);
    return Rates{row(slot.attack), row(slot.decay), row(slot.sustained ? 0 : slot.release),
                 row(slot.release), (attack >> 2) == 15};
}

inline uint16_t levelOf(uint32_t rout, uint32_t add) {
    return static_cast<uint16_t>((rout + add) << 3);
}

// One frame, every case: the first frame of a chunk, where a key-on can happen.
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
    opl3::fillInEights(level, from, n, value);
}

// Sustain (not held) and release: one step size per frame until the envelope runs out.
void fallUntilEnd(uint16_t& rout, const uint8_t* row, bool stopped, uint32_t add,
                  const uint8_t* clock, unsigned f, unsigned n, uint16_t* level) {
    if (rout == 0x1FF || (stopped && rout < offFrom)) {
        fill(level, f, n, levelOf(rout, add));
        return;
    }
    for (; f < n; ++f) {
        level[f] = levelOf(rout, add);
        if (rout >= offFrom) {
            rout = 0x1FF;
        } else {
            rout = static_cast<uint16_t>(rout + stepOfShift[row[clock[f]]]);
        }
    }
}

}  // namespace

bool Opl3Synth::runEnvelope(Slot& slot, unsigned n, uint32_t tremolo, bool keyOn, uint16_t* level) {
    const opl3::Tables& t = tables_;
    const uint32_t add = slot.fixedLevel + (slot.tremolo ? tremolo : 0u);
    // A slot that has run out with no key: nothing moves until a key-on.
    if (slot.key == 0 && slot.egPhase == EgPhase::Release && slot.rout == 0x1FF) {
        return true;
    }
    // Outside the attack the attenuation only grows, so a slot that starts the chunk at 72 dB
    // or more down (the largest wave entry then shifts out entirely) stays silent to its end.
    const bool silent = !keyOn && slot.egPhase != EgPhase::Attack && slot.rout + add >= 0x180;
    const unsigned keyScale = channels_[slot.channel].keyScale >> (slot.keyScaleRate ? 0 : 2);
    const Rates rates = ratesOf(t, slot, keyScale);
    const uint8_t* clock = clock_;
    level[0] = firstFrame(slot, rates, add, clock[0], keyOn);
    unsigned f = 1;
    uint16_t rout = slot.rout;
    if (slot.egPhase == EgPhase::Attack && f < n) {
        if (rout != 0 &&
            (rates.instantAttack || rates.attack == t.envelopeShift[opl3::stoppedRate])) {
            fill(level, f, n, levelOf(rout, add));
            f = n;
        }
        for (; f < n; ++f) {
            level[f] = levelOf(rout, add);
            if (rout == 0) {
                slot.egPhase = EgPhase::Decay;
                ++f;
                break;
            }
            const unsigned shift = rates.attack[clock[f]];
            if (shift > 0) {
                rout = static_cast<uint16_t>(
                    (rout + ((~static_cast<int32_t>(rout)) >> (4 - shift))) & 0x1FF);
            }
        }
    }
    if (slot.egPhase == EgPhase::Decay && f < n) {
        for (; f < n; ++f) {
            level[f] = levelOf(rout, add);
            const bool off = rout >= offFrom;
            if ((rout >> 4) == slot.sustainLevel) {
                slot.egPhase = EgPhase::Sustain;
                if (off) {
                    rout = 0x1FF;
                }
                ++f;
                break;
            }
            rout = off ? uint16_t{0x1FF}
                       : static_cast<uint16_t>(rout + stepOfShift[rates.decay[clock[f]]]);
        }
    }
    if (f < n) {
        const uint8_t* row = slot.egPhase == EgPhase::Sustain ? rates.sustain : rates.release;
        fallUntilEnd(rout, row, row == t.envelopeShift[opl3::stoppedRate], add, clock, f, n, level);
    }
    slot.rout = rout;
    return silent;
}
