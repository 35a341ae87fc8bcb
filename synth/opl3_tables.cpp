#include "synth/opl3_tables.h"

#include <cmath>

namespace opl3 {

namespace {

// The step exponent for one effective rate on one clock state. Slow rates (below 48) step only
// on ticking frames, and only on those where the timer's lowest set bit says their turn has come;
// fast rates step every frame by a size drawn from the timer's two lowest bits.
uint8_t stepExponent(unsigned rate, unsigned egState, unsigned egAdd, unsigned timerLow) {
    static const uint8_t extraStep[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    const unsigned high = rate >> 2 > 15 ? 15 : rate >> 2;
    const unsigned low = rate & 3;
    if (high < 12) {
        if (egState == 0) {
            return 0;
        }
        switch (high + egAdd) {
            case 12:
                return 1;
            case 13:
                return static_cast<uint8_t>((low >> 1) & 1);
            case 14:
                return static_cast<uint8_t>(low & 1);
            default:
                return 0;
        }
    }
    unsigned shift = (high & 3) + extraStep[low][timerLow];
    if ((shift & 4) != 0) {
        shift = 3;
    }
    if (shift == 0) {
        shift = egState;
    }
    return static_cast<uint8_t>(shift);
}

Tables build() {
    Tables t{};
    const double pi = std::acos(-1.0);
    for (unsigned i = 0; i < 256; ++i) {
        const double angle = (i + 0.5) * pi / 512.0;
        t.logSine[i] = static_cast<uint16_t>(std::lround(-256.0 * std::log2(std::sin(angle))));
        t.exponent[i] = static_cast<uint16_t>(std::lround(1024.0 * std::exp2((255.0 - i) / 256.0)));
    }
    for (unsigned rate = 0; rate < 64; ++rate) {
        for (unsigned state = 0; state < 2; ++state) {
            for (unsigned add = 0; add < 14; ++add) {
                for (unsigned low = 0; low < 4; ++low) {
                    t.envelopeShift[rate][clockIndex(state, add, low)] =
                        stepExponent(rate, state, add, low);
                }
            }
        }
    }
    return t;
}

}  // namespace

const Tables& tables() {
    static const Tables built = build();
    return built;
}

}  // namespace opl3
