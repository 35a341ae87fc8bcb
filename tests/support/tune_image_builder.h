// Builds tune images from a readable description, for tests, fuzz seeds and benchmarks.
#ifndef FMTUNE_TESTS_SUPPORT_TUNE_IMAGE_BUILDER_H
#define FMTUNE_TESTS_SUPPORT_TUNE_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace test_tune {

// One channel entry. -1 leaves a field out of the entry.
struct Entry {
    uint8_t column = 0;
    int note = -1;  // the whole note byte
    int instrument = -1;
    int command = -1;
    uint8_t parameter = 0;
};

// Note byte helpers.
inline int note(int semitone, int octave) {
    return (octave << 4) | semitone;
}
inline int keyOff() {
    return 15;
}
inline int reuse(int noteByte) {
    return noteByte | 0x80;
}

struct LineRecord {
    uint8_t line = 0;
    std::vector<Entry> entries;
};

using Block = std::vector<LineRecord>;

struct Operator {
    uint8_t flags = 0x01;  // multiplier 1
    uint8_t level = 0x00;
    uint8_t attackDecay = 0xF0;
    uint8_t sustainRelease = 0x0F;
    uint8_t waveform = 0;
};

struct Instrument {
    uint8_t number = 1;
    std::string name;
    uint8_t algorithm = 0;
    uint8_t secondPanning = 0;
    uint8_t firstPanning = 0;
    uint8_t secondFeedback = 0;
    uint8_t firstFeedback = 0;
    uint8_t detune = 0;
    uint8_t riffSpeed = 0;
    uint8_t volume = 64;
    Operator operators[4];
    bool hasRiff = false;
    Block riff;
    std::vector<uint8_t> opaque = std::vector<uint8_t>(6, 0);  // algorithm 7 only
};

struct ChannelRiff {
    uint8_t number = 0;
    uint8_t channel = 1;
    Block block;
};

struct Tune {
    std::string signature = "fmtune test tune";
    uint8_t version = 0x21;
    uint8_t speed = 6;
    bool rateField = true;
    uint16_t rate = 131;
    bool slowTiming = false;
    std::string description;
    std::vector<Instrument> instruments;
    std::vector<uint8_t> orders = {0};
    std::vector<std::pair<uint8_t, Block>> patterns;
    std::vector<ChannelRiff> riffs;
};

// Line record coding; channel riff blocks hold one entry per record.
std::vector<uint8_t> encodeBlock(const Block& block, bool oneEntryPerLine);
std::vector<uint8_t> encodeTune(const Tune& tune);

}  // namespace test_tune

#endif
