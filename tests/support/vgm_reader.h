// Reads a VGM file back the way a VGM player does, for checking what export wrote.
#ifndef FMTUNE_TESTS_SUPPORT_VGM_READER_H
#define FMTUNE_TESTS_SUPPORT_VGM_READER_H

#include <cstdint>
#include <string>
#include <vector>

struct VgmWrite {
    uint64_t sample;  // at 44100 Hz
    uint16_t reg;     // bit 8 set for the second bank (command 0x5F)
    uint8_t value;
};

struct VgmFile {
    std::string error;  // empty when the file parsed
    uint32_t version = 0;
    uint32_t eofOffset = 0;
    uint32_t ymf262Clock = 0;
    uint32_t totalSamples = 0;
    uint32_t loopSamples = 0;
    bool hasLoop = false;
    uint64_t loopSample = 0;    // the sample the loop point stands at
    size_t loopWriteIndex = 0;  // the first write after the loop point
    uint64_t sumOfWaits = 0;
    std::vector<VgmWrite> writes;
    std::vector<std::string> tags;  // the GD3 texts, Latin-1
};

VgmFile readVgm(const std::vector<uint8_t>& bytes);

#endif
