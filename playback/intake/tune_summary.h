// What a tune image holds, read for people: header facts and the texts load skips (signature,
// description, instrument names), next to what load derives from them.
#ifndef FMTUNE_PLAYBACK_INTAKE_TUNE_SUMMARY_H
#define FMTUNE_PLAYBACK_INTAKE_TUNE_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

struct InstrumentSummary {
    uint8_t number = 0;
    std::string name;
    uint8_t algorithm = 0;  // 7: no chip voice
    uint8_t volume = 0;     // the volume byte as stored; meaningless for algorithm 7
    bool hasRiff = false;
};

struct TuneSummary {
    std::string signature;
    std::string description;
    uint8_t speed = 0;
    bool hasRateField = false;
    uint16_t rateField = 0;
    bool slowTiming = false;
    int16_t tickRate = 0;
    std::vector<InstrumentSummary> instruments;  // in image order; a later record may redefine
    std::vector<uint8_t> orders;
    std::vector<uint8_t> patterns;  // numbers with a block, ascending, each once
    std::vector<uint8_t> riffs;     // identities (riff << 4 | channel) with a block, ascending
};

// The image must have passed the structural check.
TuneSummary summarizeTune(const uint8_t* image);

#endif
