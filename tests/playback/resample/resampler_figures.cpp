// Prints the resampler's measured passband ripple and stop-band attenuation for the output rates
// the page meets, for the README.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "tests/playback/resample/resampler_response.h"

int main() {
    for (const uint32_t rate : {44100u, 48000u}) {
        const ResamplerFigures f = measureResampler(49716, rate);
        std::printf(
            "49716 -> %u Hz: %u taps, passband 20 Hz..%.0f Hz ripple %.5f dB (peak to "
            "peak), stop band from %.0f Hz at %.1f dB\n",
            rate, 2 * f.halfTaps, f.passbandHz, f.passbandRippleDb, f.stopbandHz, f.stopbandDb);
    }
    return 0;
}
