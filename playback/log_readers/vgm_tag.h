// A VGM file's GD3 tag: "Gd3 ", its version, the byte length of its texts, then eleven
// zero-terminated UTF-16LE texts: title, title in Japanese, game, game in Japanese, system,
// system in Japanese, author, author in Japanese, date, who converted it, notes.
#ifndef FMTUNE_PLAYBACK_LOG_READERS_VGM_TAG_H
#define FMTUNE_PLAYBACK_LOG_READERS_VGM_TAG_H

#include <cstddef>
#include <cstdint>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

// The tag at `start` of the first `size` bytes; its title, game and author go into `log`, the
// English texts, else the Japanese ones.
Refusal readGd3Tag(const uint8_t* data, size_t size, size_t start, RegisterLog& log);

#endif
