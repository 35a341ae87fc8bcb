// The AdLib layouts (BNK, INS, the timbre bank) store an operator as 13 separate parameters
// rather than register bytes, one byte each in BNK and a little-endian word each in the others,
// with the connection bit inverted ("FM" = 1). These turn them into register images and back.
#ifndef FMTUNE_BANKS_ADLIB_PARAMETERS_H
#define FMTUNE_BANKS_ADLIB_PARAMETERS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "banks/opl_patch.h"

namespace banks {

constexpr size_t adlibParameterCount = 13;
using AdlibParameters = std::array<unsigned, adlibParameterCount>;

// The 13 parameters as BNK stores them, a byte each, and as INS and the timbre bank do, a
// little-endian word each.
AdlibParameters byteParametersAt(const uint8_t* p);
void putByteParameters(const AdlibParameters& parameters, uint8_t* p);
AdlibParameters wordParametersAt(const uint8_t* p);
void putWordParameters(const AdlibParameters& parameters, uint8_t* p);

// Each field masked to its width; feedback and connection are the modulator's (the carrier's
// are not used).
TwoOpVoice voiceOfParameters(const AdlibParameters& modulator, const AdlibParameters& carrier,
                             unsigned modulatorWave, unsigned carrierWave);

// The carrier's feedback and connection are written as 0. A waveform past the four these
// layouts hold is cut to its low two bits and reported.
void parametersOfVoice(const TwoOpVoice& voice, AdlibParameters& modulator,
                       AdlibParameters& carrier, unsigned& modulatorWave, unsigned& carrierWave,
                       std::vector<std::string>& dropped);

}  // namespace banks

#endif
