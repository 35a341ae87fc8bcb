// A VGM 1.71 register log for one YMF262: the chip's writes with the waits between them in
// samples at 44100 Hz, a loop point, and a GD3 tag, as VGM players expect them.
#ifndef FMTUNE_PLAYBACK_EXPORTS_VGM_LOG_H
#define FMTUNE_PLAYBACK_EXPORTS_VGM_LOG_H

#include <cstdint>
#include <string>
#include <vector>

namespace vgm {

constexpr uint32_t sampleRate = 44100;
constexpr uint32_t version = 0x171;
constexpr uint32_t ymf262Clock = 14318180;
constexpr uint32_t headerSize = 0x100;

// Header fields, by offset.
constexpr uint32_t eofOffsetField = 0x04;
constexpr uint32_t versionField = 0x08;
constexpr uint32_t gd3OffsetField = 0x14;
constexpr uint32_t totalSamplesField = 0x18;
constexpr uint32_t loopOffsetField = 0x1C;
constexpr uint32_t loopSamplesField = 0x20;
constexpr uint32_t dataOffsetField = 0x34;
constexpr uint32_t ymf262ClockField = 0x5C;

// Commands.
constexpr uint8_t writeBank0 = 0x5E;
constexpr uint8_t writeBank1 = 0x5F;
constexpr uint8_t waitSamples = 0x61;    // 16-bit count follows
constexpr uint8_t waitNtscFrame = 0x62;  // 735 samples
constexpr uint8_t waitPalFrame = 0x63;   // 882 samples
constexpr uint8_t waitShort = 0x70;      // 0x70 + n waits n + 1 samples, n 0..15
constexpr uint8_t endOfData = 0x66;

// The GD3 tag's texts; bytes are read as Latin-1.
struct Tags {
    std::string title;
    std::string system = "IBM PC";
    std::string author;
    std::string convertedBy = "fmtune export";
    std::string notes;
};

class Log {
  public:
    Log();

    // Register 0x000..0x1FF; bit 8 picks the chip's second bank.
    void write(uint16_t reg, uint8_t value);
    void wait(uint64_t samples);
    // Playback loops back to here from the end of the data.
    void markLoop();
    void unmarkLoop() { looped_ = false; }
    uint64_t samples() const { return samples_; }

    // Finishes the header and appends the end of data and the GD3 tag.
    std::vector<uint8_t> finish(const Tags& tags);

  private:
    std::vector<uint8_t> data_;
    uint64_t samples_ = 0;
    bool looped_ = false;
    size_t loopOffset_ = 0;
    uint64_t loopSample_ = 0;
};

}  // namespace vgm

#endif
