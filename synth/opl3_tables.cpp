/*
 * Works out the lookup tables for waveforms, output sizes, noise and envelope steps. Amplitudes
 * are kept as logs, so that attenuating is an addition and one read of the output table turns the
 * sum back into a sample. The log-sine and exponent tables are filled first because the wave and
 * output tables are made from them. The first call of tables() does all the work, and later calls
 * return the same object.
 */
#include "synth/opl3_tables.h"

#include <cmath>

namespace synth {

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
        // Each higher egAdd comes up half as often. Rate 44 (high 11, low 0) steps at egAdd 1,
        // every second tick; rate 46 steps at egAdd 2 as well, three ticks in four.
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
    // Rates 61 to 63 can reach 4 here; the cap keeps the largest step at 4.
    if ((shift & 4) != 0) {
        shift = 3;
    }
    // Exponent 0 would mean no step, so a tick still gives 1: rate 48 steps by 1 on ticking frames
    // only.
    if (shift == 0) {
        shift = egState;
    }
    return static_cast<uint8_t>(shift);
}

uint16_t waveEntry(const Tables& t, unsigned waveform, unsigned p) {
    // Only a quarter wave is stored. Bit 8 runs it backwards: 0x100 reads entry 255 and 0x1FF
    // entry 0.
    const auto sine = [&](unsigned i) {
        return t.logSine[(i & 0x100) ? ((i & 0xFF) ^ 0xFF) : (i & 0xFF)];
    };
    uint32_t log = 0;
    bool negative = false;
    switch (waveform) {
        case 0:
            log = sine(p);
            negative = (p & 0x200) != 0;
            break;
        case 1:
            log = (p & 0x200) ? silentLog : sine(p);
            break;
        case 2:
            log = sine(p);
            break;
        case 3:
            log = (p & 0x100) ? silentLog : t.logSine[p & 0xFF];
            break;
        case 4:
        case 5:
            if (p & 0x200) {
                log = silentLog;
            } else {
                // A whole sine at double speed fits in the first half: p = 0x80 mirrors to 0x7F
                // and doubles to 0xFE.
                log = t.logSine[(p & 0x80) ? (((p ^ 0xFF) << 1) & 0xFF) : ((p << 1) & 0xFF)];
                negative = waveform == 4 && (p & 0x300) == 0x100;
            }
            break;
        // The log stays 0, so this is a square wave at full size.
        case 6:
            negative = (p & 0x200) != 0;
            break;
        default:
            if (p & 0x200) {
                // The negative half mirrors the positive one, from 0xFF8 at p = 0x200 back to 0 at
                // 0x3FF.
                log = ((p & 0x1FF) ^ 0x1FF) << 3;
                negative = true;
            } else {
                log = p << 3;
            }
            break;
    }
    return static_cast<uint16_t>(log | (negative ? waveNegative : 0u));
}

uint32_t noiseStep(uint32_t n) {
    const uint32_t bit = ((n >> 14) ^ n) & 1u;
    return (n >> 1) | (bit << 22);
}

// The noise register is linear over GF(2): many steps of any state are the XOR of the steps of
// its single bits.
void buildNoiseJump(uint32_t (&jump)[3][256], unsigned steps) {
    uint32_t bitImage[23];
    for (unsigned b = 0; b < 23; ++b) {
        uint32_t n = 1u << b;
        for (unsigned k = 0; k < steps; ++k) {
            n = noiseStep(n);
        }
        bitImage[b] = n;
    }
    for (unsigned part = 0; part < 3; ++part) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            uint32_t image = 0;
            for (unsigned b = 0; b < 8; ++b) {
                const unsigned bit = part * 8 + b;
                // The register has 23 bits, so the top bit of the third byte has no image and adds
                // nothing.
                if (((byte >> b) & 1u) != 0 && bit < 23) {
                    image ^= bitImage[bit];
                }
            }
            jump[part][byte] = image;
        }
    }
}

Tables build() {
    Tables t{};
    const double pi = std::acos(-1.0);
    for (unsigned i = 0; i < 256; ++i) {
        // The half step keeps the angle off 0, where the log would be infinite.
        const double angle = (i + 0.5) * pi / 512.0;
        t.logSine[i] = static_cast<uint16_t>(std::lround(-256.0 * std::log2(std::sin(angle))));
        t.exponent[i] = static_cast<uint16_t>(std::lround(1024.0 * std::exp2((255.0 - i) / 256.0)));
    }
    for (unsigned w = 0; w < 8; ++w) {
        for (unsigned p = 0; p < 1024; ++p) {
            t.wave[w][p] = waveEntry(t, w, p);
        }
    }
    for (unsigned v = 0; v < waveNegative; ++v) {
        const unsigned shift = v >> 8;
        // The shift reaches 63 here, beyond what a 32-bit value allows, hence the test.
        const auto size =
            static_cast<int16_t>(shift < 16 ? (t.exponent[v & 0xFF] * 2u) >> shift : 0u);
        t.output[v] = size;
        // Entry 0 gives 4084 and -4085; a size of 0 gives -1, not 0.
        t.output[waveNegative + v] = static_cast<int16_t>(~size);
    }
    buildNoiseJump(t.noiseFrame, 36);
    buildNoiseJump(t.noiseChunk, 36 * 64);
    // Row stoppedRate is not visited and keeps the zeros of the initializer.
    for (unsigned rate = 0; rate < 64; ++rate) {
        for (unsigned state = 0; state < 2; ++state) {
            for (unsigned add = 0; add < 14; ++add) {
                for (unsigned low = 0; low < 4; ++low) {
                    const uint8_t shift = stepExponent(rate, state, add, low);
                    t.envelopeShift[rate][clockIndex(state, add, low)] = shift;
                    t.envelopeStep[rate][clockIndex(state, add, low)] =
                        static_cast<uint8_t>(shift == 0 ? 0 : 1u << (shift - 1));
                }
            }
        }
    }
    return t;
}

}  // namespace

// The static lives until the program ends, so the reference a synth keeps stays valid.
const Tables& tables() {
    static const Tables built = build();
    return built;
}

}  // namespace synth
