// The envelope generator's stage logic, shared by the register writes (which can change rates
// and levels mid-stage) and the sample loop (which steps the level).
#ifndef FMTUNE_SYNTH_OPL3_ENVELOPE_H
#define FMTUNE_SYNTH_OPL3_ENVELOPE_H

#include "synth/opl3_chip_state.h"
#include "synth/opl3_tables.h"

namespace opl3chip {

// At or past this level a decaying or releasing envelope is taken as finished and jumps to
// full attenuation, as the chip's silence detector does.
constexpr uint16_t envelopeCutoff = 0x1F8;
constexpr uint8_t instantAttackRate = 60;

inline uint8_t stageRate(const Operator& op) {
    switch (op.stage) {
        case Stage::Attack:
            return op.attackRate;
        case Stage::Decay:
            return op.decayRate;
        case Stage::Sustain:
            return op.sustained ? 0 : op.releaseRate;
        default:
            return op.releaseRate;
    }
}

// Applies the stage changes that follow from the level alone: an instant attack, the end of the
// attack at full level, the end of the decay at the sustain level, and the silence cutoff.
inline void settleEnvelope(Operator& op) {
    if (op.stage == Stage::Attack) {
        if (op.attackRate >= instantAttackRate) {
            op.level = 0;
        }
        if (op.level == 0) {
            op.stage = Stage::Decay;
        }
    }
    if (op.stage == Stage::Decay && (op.level >> 4) == op.sustainLevel) {
        op.stage = Stage::Sustain;
    }
    if (op.stage != Stage::Attack && op.level >= envelopeCutoff) {
        op.level = envelopeSilent;
    }
    op.rate = stageRate(op);
}

// One envelope step of size 2^(shift - 1) steps (decay, sustain, release) or, in the attack,
// the chip's exponential approach: the level falls by (level + 1) * 2^shift / 16, rounded up.
inline void stepEnvelope(Operator& op, uint8_t shift) {
    uint32_t level = op.level;
    if (op.stage == Stage::Attack) {
        const uint32_t fall = (((level + 1u) << shift) + 15u) >> 4;
        level = fall >= level ? 0u : level - fall;
    } else {
        level += 1u << (shift - 1u);
        if (level > envelopeSilent) {
            level = envelopeSilent;
        }
    }
    op.level = static_cast<uint16_t>(level);
    settleEnvelope(op);
}

// Silent and staying so until a key-on: the sample loop can skip it.
inline bool isDormant(const Operator& op) {
    return op.level >= envelopeSilent && (op.stage != Stage::Attack || op.rate == 0);
}

}  // namespace opl3chip

#endif
