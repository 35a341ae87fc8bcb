// Sound files that people hand a music tool out of habit: a WAV, FLAC, Ogg, MP3, AIFF or MIDI
// file, known by its first bytes, is said to be one ("song.wav: a WAV audio file, not a tune or
// register log"), where the tune check would otherwise blame a version byte and the size limit
// would call it too large for a tune.
#ifndef FMTUNE_HOST_COMMON_AUDIO_SIGNATURE_H
#define FMTUNE_HOST_COMMON_AUDIO_SIGNATURE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "outcome/refusal.h"

// "WAV", "FLAC", "Ogg", "MP3", "AIFF", "MIDI", or nullptr when the first bytes (at least 12 are
// looked at where there are that many) are none of those.
const char* audioFormatOf(const uint8_t* bytes, size_t size);

// "NAME: a WAV audio file, not a tune or register log" ("a MIDI file" for MIDI).
Refusal audioFileRefusal(const std::string& name, const char* format);

#endif
