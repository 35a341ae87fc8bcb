// Converting between tune images and the structured model, byte for byte.
#ifndef FMTUNE_AUTHORING_IMAGE_CODEC_H
#define FMTUNE_AUTHORING_IMAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "authoring/tune_model.h"

namespace authoring {

// The part of a model that an image byte was encoded from, for the bytes the structural check
// points its warnings at: an instrument record's number and its riff's length, an order entry,
// a block's number or identity, a line byte and a channel byte.
struct Landmark {
    enum class Part : uint8_t {
        Instrument,
        InstrumentRiff,
        OrderEntry,
        Pattern,
        ChannelRiff,
        Row,
        Entry
    };
    Part part = Part::Instrument;
    size_t item = 0;                      // in the model's instruments, orders, patterns or riffs
    BlockKind kind = BlockKind::Pattern;  // Row and Entry: the block they are in
    size_t record = 0;                    // Row and Entry: the line record, in its block
    size_t entry = 0;                     // Entry: in its record
};
using Landmarks = std::map<uint32_t, Landmark>;

Bytes encodeBlock(const Block& block, BlockKind kind);
// With `landmarks`, also says where each of the parts above landed.
Bytes encodeImage(const TuneModel& tune, Landmarks* landmarks = nullptr);

// The image must be one that checkTuneImage accepts: the decoder trusts its lists and block
// lengths, and reads inside each block only what lies whole inside it.
TuneModel decodeImage(const uint8_t* image, size_t size);

}  // namespace authoring

#endif
