// Converting between tune images and the structured model, byte for byte.
#ifndef FMTUNE_AUTHORING_IMAGE_CODEC_H
#define FMTUNE_AUTHORING_IMAGE_CODEC_H

#include <cstddef>

#include "authoring/tune_model.h"

namespace authoring {

Bytes encodeBlock(const Block& block, BlockKind kind);
Bytes encodeImage(const TuneModel& tune);

// The image must be one that checkTuneImage accepts: the decoder trusts its lists and block
// lengths, and reads inside each block only what lies whole inside it.
TuneModel decodeImage(const uint8_t* image, size_t size);

}  // namespace authoring

#endif
