/*
 * Steps first, so the attenuation returned includes the new level.
 */
#include "synth/opl3_voice_kernels.h"

namespace opl3chip {

uint32_t stepAndAttenuate(Operator& op, uint8_t shift) {
    stepEnvelope(op, shift);
    return envelopeAttenuation(op);
}

}  // namespace opl3chip
