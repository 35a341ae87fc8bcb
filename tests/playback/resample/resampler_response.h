// Measures the resampler as a listener would hear it: a sine in, the level of what comes out.
#ifndef FMTUNE_TESTS_PLAYBACK_RESAMPLE_RESAMPLER_RESPONSE_H
#define FMTUNE_TESTS_PLAYBACK_RESAMPLE_RESAMPLER_RESPONSE_H

#include <cstdint>

class BandLimitedResampler;

struct ResamplerFigures {
    double passbandRippleDb = 0;  // largest minus smallest gain from 20 Hz to the passband edge
    double stopbandDb = 0;        // the loudest output, relative to the input, for any input
                                  // between the stop band edge and the input's Nyquist frequency
    double passbandHz = 0;
    double stopbandHz = 0;
    unsigned halfTaps = 0;
};

// Gain in dB of a full-scale sine at `frequency`, from the output's level after the filter has
// settled.
double resamplerGainDb(BandLimitedResampler& resampler, uint32_t inputRate, double frequency);

ResamplerFigures measureResampler(uint32_t inputRate, uint32_t outputRate);

#endif
