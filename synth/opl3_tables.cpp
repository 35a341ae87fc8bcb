#include "synth/opl3_tables.h"

#include <cmath>

namespace opl3chip {

const uint8_t doubledMultiplier[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

const uint8_t keyScaleTopOctave[16] = {0,  24, 32, 37, 40, 43, 45, 47,
                                       48, 50, 51, 52, 53, 54, 55, 56};

namespace {

constexpr double pi = 3.14159265358979323846;

uint16_t roundToUnsigned(double value) {
    return static_cast<uint16_t>(std::lround(value));
}

// The chip reads its quarter-wave table at the middle of each of the 256 steps, so no entry is
// ever sin(0), and mirrors it for the second quarter.
void buildLogSine(Tables& t) {
    for (unsigned i = 0; i < 256; ++i) {
        const double angle = (2.0 * i + 1.0) * pi / 1024.0;
        t.logSine[i] = roundToUnsigned(-std::log2(std::sin(angle)) * 256.0);
    }
}

// The exponent table holds 2^(fraction) over one 6 dB step with an implied leading one; the
// output is that value doubled and shifted right by the whole steps.
void buildMagnitude(Tables& t) {
    for (unsigned i = 0; i < 256; ++i) {
        const double fraction = static_cast<double>(255 - i) / 256.0;
        const uint16_t exponent =
            static_cast<uint16_t>(roundToUnsigned(std::exp2(fraction) * 1024.0) - 1024);
        t.magnitude[i] = static_cast<uint16_t>((exponent + 1024u) << 1);
    }
}

// A full sine at a 10-bit phase: log attenuation of the mirrored quarter, sign from the half.
uint16_t sineEntry(const Tables& t, unsigned phase) {
    unsigned quarter = phase & 0xFF;
    if ((phase & 0x100) != 0) {
        quarter = 0xFF - quarter;
    }
    const uint16_t negative = (phase & 0x200) != 0 ? waveNegative : uint16_t{0};
    return static_cast<uint16_t>(t.logSine[quarter] | negative);
}

uint16_t withoutSign(uint16_t entry) {
    return static_cast<uint16_t>(entry & waveAttenuationMask);
}

uint16_t waveformEntry(const Tables& t, unsigned waveform, unsigned phase) {
    const bool secondHalf = (phase & 0x200) != 0;
    switch (waveform) {
        case 0:  // sine
            return sineEntry(t, phase);
        case 1:  // half sine: the negative half is cut off
            return secondHalf ? waveMuted : sineEntry(t, phase);
        case 2:  // absolute sine
            return withoutSign(sineEntry(t, phase));
        case 3:  // pulse sine: the rising quarter of each half, the falling quarters cut off
            return (phase & 0x100) != 0 ? waveMuted : withoutSign(sineEntry(t, phase));
        case 4:  // even periods: a whole sine at twice the rate in the first half, then silence
            return secondHalf ? waveMuted : sineEntry(t, (phase << 1) & 0x3FF);
        case 5:  // camel: the absolute sine at twice the rate in the first half, then silence
            return secondHalf ? waveMuted : withoutSign(sineEntry(t, (phase << 1) & 0x3FF));
        case 6:  // square
            return secondHalf ? waveNegative : 0;
        default: {  // derived square: attenuation rises linearly (exponential decay) per half
            const unsigned position = secondHalf ? (~phase & 0x1FF) : (phase & 0x1FF);
            const uint16_t negative = secondHalf ? waveNegative : uint16_t{0};
            return static_cast<uint16_t>((position << envelopeToAttenuationShift) | negative);
        }
    }
}

void buildWaveforms(Tables& t) {
    for (unsigned w = 0; w < waveformCount; ++w) {
        for (unsigned p = 0; p < phaseSteps; ++p) {
            t.waveforms[w][p] = waveformEntry(t, w, p);
        }
    }
}

// The envelope counter advances every second sample. Below rate 12 a step falls on the counter
// values whose lowest set bit matches the rate, with the two fractional rate bits adding the
// next two coarser bit positions; from rate 12 up every sample may step, the step size doubling
// per rate, and the fractional bits add one more on a pattern of the counter's two low bits.
uint8_t envelopeShiftFor(bool tick, unsigned lowestBit, unsigned lowBits, unsigned rate) {
    static const uint8_t fractionPattern[4][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    const unsigned whole = rate >> 2;
    const unsigned fraction = rate & 3;
    if (whole == 0) {
        return 0;
    }
    if (whole < 12) {
        if (!tick) {
            return 0;
        }
        switch (whole + lowestBit) {
            case 12:
                return 1;
            case 13:
                return static_cast<uint8_t>((fraction >> 1) & 1);
            case 14:
                return static_cast<uint8_t>(fraction & 1);
            default:
                return 0;
        }
    }
    const unsigned shift = (whole - 12) + fractionPattern[fraction][lowBits];
    if (shift == 0) {
        return tick ? 1 : 0;
    }
    return static_cast<uint8_t>(shift);
}

void buildEnvelopeShift(Tables& t) {
    for (unsigned row = 0; row < envelopeRows; ++row) {
        const bool tick = (row & 64) != 0;
        const unsigned lowestBit = (row >> 2) & 15;
        const unsigned lowBits = row & 3;
        for (unsigned rate = 0; rate < envelopeRates; ++rate) {
            t.envelopeShift[row][rate] = envelopeShiftFor(tick, lowestBit, lowBits, rate);
        }
    }
}

void buildOutput(Tables& t) {
    for (unsigned attenuation = 0; attenuation <= waveAttenuationMask; ++attenuation) {
        const unsigned wholeSteps = attenuation >> 8;
        const int32_t magnitude =
            wholeSteps >= 16 ? 0 : t.magnitude[attenuation & 0xFF] >> wholeSteps;
        t.output[attenuation] = static_cast<int16_t>(magnitude);
        t.output[waveNegative | attenuation] = static_cast<int16_t>(-magnitude);
    }
}

Tables buildTables() {
    Tables t{};
    buildLogSine(t);
    buildMagnitude(t);
    buildWaveforms(t);
    buildOutput(t);
    buildEnvelopeShift(t);
    return t;
}

}  // namespace

const Tables& tables() {
    static const Tables built = buildTables();
    return built;
}

}  // namespace opl3chip
