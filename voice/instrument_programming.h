// Putting an instrument's voice on a player channel and keeping its carriers' levels in step
// with the channel's volume, and the per-operator changes an instrument riff makes.
#ifndef FMTUNE_VOICE_INSTRUMENT_PROGRAMMING_H
#define FMTUNE_VOICE_INSTRUMENT_PROGRAMMING_H

#include <stdint.h>

#include "voice/channel_voice.h"
#include "voice/register_shadow.h"

namespace voice {

void programInstrument(RegisterShadow& chip, uint8_t channel, ChannelVoice& voice,
                       uint8_t masterVolume);
void setChannelVolume(RegisterShadow& chip, uint8_t channel, ChannelVoice& voice, uint8_t volume,
                      uint8_t masterVolume);
void setOperatorMultiplier(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex,
                           uint8_t value);
void setOperatorLevel(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex, uint8_t value);
void setChannelFeedback(RegisterShadow& chip, uint8_t channel, int16_t which, uint8_t value);

}  // namespace voice

#endif
