// A tune image held as structured fields that map one to one onto its bytes: the source compiler
// fills it and encodes it, the dumper decodes an image into it and prints it. Nothing here
// normalises a value, so every image the core's check accepts survives the trip unchanged.
// Beside the bytes, a compiled model remembers where in the source each part was written, so
// that what the check finds in the image can be told at the place that wrote it.
#ifndef FMTUNE_AUTHORING_TUNE_MODEL_H
#define FMTUNE_AUTHORING_TUNE_MODEL_H

#include <array>
#include <cstdint>
#include <vector>

namespace authoring {

using Bytes = std::vector<uint8_t>;

// A line and column of the source, both from 1; 0 for a model decoded from an image, or for a
// part the source only implies.
struct SourcePlace {
    int line = 0;
    int column = 0;
};

struct Entry {
    uint8_t column = 0;  // low nibble of the channel byte
    bool hasNote = false;
    uint8_t note = 0;  // the whole note byte, the "take the last instrument" bit 7 included
    bool hasInstrument = false;
    uint8_t instrument = 0;
    bool hasCommand = false;
    uint8_t command = 0;
    uint8_t parameter = 0;
    // Bit 7 of the channel byte. Only channel riffs store it freely; in patterns and instrument
    // riffs it marks the record's last entry and the encoder derives it.
    bool lastBit = true;
    SourcePlace place;  // the cell, or the list entry's column
    SourcePlace instrumentPlace;
    SourcePlace commandPlace;

    bool isEmpty() const { return !hasNote && !hasInstrument && !hasCommand; }
};

struct LineRecord {
    uint8_t line = 0;
    std::vector<Entry> entries;
    SourcePlace place;  // the row number
};

using Block = std::vector<LineRecord>;

enum class BlockKind { Pattern, InstrumentRiff, ChannelRiff };

struct Instrument {
    uint8_t number = 1;
    Bytes name;
    uint8_t voice = 0;  // voice byte without bit 7, which says whether `riff` is present
    uint8_t feedback = 0;
    uint8_t detune = 0;  // detune in the high nibble, riff speed in the low one
    uint8_t volume = 64;
    std::array<std::array<uint8_t, 5>, 4> operators{};
    std::array<uint8_t, 6> opaque{};  // algorithm 7 only
    bool hasRiff = false;
    Block riff;
    SourcePlace place;           // the number in the section's header
    SourcePlace riffPlace;       // 'riff'
    SourcePlace riffSpeedPlace;  // the riff-speed field, when given

    uint8_t algorithm() const { return voice & 7; }
};

struct PatternBlock {
    uint8_t number = 0;
    Block block;
    SourcePlace place;  // the section's header
};

struct RiffBlock {
    uint8_t identity = 0x01;  // riff number << 4 | channel
    Block block;
    SourcePlace place;  // the section's header
};

struct TuneModel {
    std::array<uint8_t, 16> signature{};
    uint8_t flags = 6;
    uint16_t rate = 0;  // only in the image when flags bit 5 is set
    Bytes description;
    std::vector<Instrument> instruments;
    Bytes orders;
    std::vector<SourcePlace> orderPlaces;  // one per entry of a compiled source
    std::vector<PatternBlock> patterns;
    uint8_t patternListEnd = 0xFF;
    std::vector<RiffBlock> riffs;
    uint8_t riffListEnd = 0xFF;
    // Rows a beat, for the views that mark beat rows: the source's `beat`, else its tempo's rows
    // a beat; 0 when it says neither. The image has no place for it, so it is not encoded.
    uint8_t beatRows = 0;
};

}  // namespace authoring

#endif
