// Keying a note on a player channel: a pending release first, then pitch and key-on.
#ifndef FMTUNE_VOICE_NOTE_KEYING_H
#define FMTUNE_VOICE_NOTE_KEYING_H

#include <stdint.h>

#include "voice/channel_voice.h"
#include "voice/register_shadow.h"

namespace voice {

void keyNote(RegisterShadow& chip, uint8_t channel, ChannelVoice& voice, int8_t octave,
             int8_t note);

// Moves a sounding note to the channel's frequency and octave without touching its key.
void retune(RegisterShadow& chip, uint8_t channel, const ChannelVoice& voice);

}  // namespace voice

#endif
