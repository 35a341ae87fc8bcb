/*
 * Converts between AdLib's list of 13 parameters per operator and the packed register bytes of a
 * two-operator voice. Reading goes from bytes or words through an AdlibParameters array into
 * imageOf, and writing takes the same path backwards through parametersOf. Feedback and the
 * modulation switch belong to the channel, so the two voice functions handle them, not the
 * operator packing.
 */
#include "banks/formats/adlib_parameters.h"

#include "banks/formats/byte_fields.h"

namespace banks {

namespace {

// The order is that of the values in the file: the loops below copy by position, so moving an
// enumerator would change which stored value each name picks.
enum Parameter : size_t {
    keyScaleLevel,
    multiple,
    feedback,
    attack,
    sustainLevel,
    sustaining,
    decay,
    release,
    totalLevel,
    tremolo,
    vibrato,
    keyScaleRate,
    frequencyModulation,
};

// Masks keep an oversized parameter from spilling into its neighbours' bits. Tremolo 1, sustaining
// 1 and multiple 1 with the rest 0 give 0x80 | 0x20 | 0x01 = 0xA1 in the first byte.
OperatorImage imageOf(const AdlibParameters& p, unsigned wave) {
    OperatorImage image{};
    image[0] = static_cast<uint8_t>((p[tremolo] & 1) << 7 | (p[vibrato] & 1) << 6 |
                                    (p[sustaining] != 0 ? 1u : 0u) << 5 |
                                    (p[keyScaleRate] & 1) << 4 | (p[multiple] & 15));
    image[1] = static_cast<uint8_t>((p[keyScaleLevel] & 3) << 6 | (p[totalLevel] & 63));
    image[2] = static_cast<uint8_t>((p[attack] & 15) << 4 | (p[decay] & 15));
    image[3] = static_cast<uint8_t>((p[sustainLevel] & 15) << 4 | (p[release] & 15));
    image[4] = static_cast<uint8_t>(wave & 3);
    return image;
}

// Undoes imageOf for the eleven operator parameters; feedback and frequencyModulation stay 0 for
// the caller to fill in.
AdlibParameters parametersOf(const OperatorImage& image) {
    AdlibParameters p{};
    p[tremolo] = image[0] >> 7 & 1u;
    p[vibrato] = image[0] >> 6 & 1u;
    p[sustaining] = image[0] >> 5 & 1u;
    p[keyScaleRate] = image[0] >> 4 & 1u;
    p[multiple] = image[0] & 15u;
    p[keyScaleLevel] = image[1] >> 6 & 3u;
    p[totalLevel] = image[1] & 63u;
    p[attack] = image[2] >> 4 & 15u;
    p[decay] = image[2] & 15u;
    p[sustainLevel] = image[3] >> 4 & 15u;
    p[release] = image[3] & 15u;
    return p;
}

// A voice can carry a waveform above 3, which the AdLib formats cannot keep: 6 is reported as kept
// as 2.
void reportWave(uint8_t wave, const char* which, std::vector<std::string>& dropped) {
    if (wave > 3) {
        dropped.push_back(std::string(which) + " waveform=" + std::to_string(wave) + " (kept as " +
                          std::to_string(wave & 3) + ")");
    }
}

}  // namespace

TwoOpVoice voiceOfParameters(const AdlibParameters& modulator, const AdlibParameters& carrier,
                             unsigned modulatorWave, unsigned carrierWave) {
    TwoOpVoice voice;
    voice.modulator = imageOf(modulator, modulatorWave);
    voice.carrier = imageOf(carrier, carrierWave);
    // Only the modulator's copies count. The low bit is inverted: feedback 5 gives 10 with
    // frequency modulation on and 11 with it off.
    voice.channel = static_cast<uint8_t>((modulator[feedback] & 7) << 1 |
                                         (modulator[frequencyModulation] != 0 ? 0 : 1));
    return voice;
}

void parametersOfVoice(const TwoOpVoice& voice, AdlibParameters& modulator,
                       AdlibParameters& carrier, unsigned& modulatorWave, unsigned& carrierWave,
                       std::vector<std::string>& dropped) {
    modulator = parametersOf(voice.modulator);
    carrier = parametersOf(voice.carrier);
    // Channel byte 11 gives back feedback 5 and frequencyModulation 0. The carrier's own two
    // fields are left at 0.
    modulator[feedback] = voice.channel >> 1 & 7u;
    modulator[frequencyModulation] = (voice.channel & 1) != 0 ? 0 : 1;
    // Reported from the voice's full value, before the masking below cuts it to two bits.
    reportWave(voice.modulator[4], "modulator", dropped);
    reportWave(voice.carrier[4], "carrier", dropped);
    modulatorWave = voice.modulator[4] & 3u;
    carrierWave = voice.carrier[4] & 3u;
}

AdlibParameters byteParametersAt(const uint8_t* p) {
    AdlibParameters parameters{};
    for (size_t i = 0; i < adlibParameterCount; ++i) {
        parameters[i] = p[i];
    }
    return parameters;
}

void putByteParameters(const AdlibParameters& parameters, uint8_t* p) {
    for (size_t i = 0; i < adlibParameterCount; ++i) {
        // Values from parametersOfVoice are at most 63, so the narrowing loses nothing.
        p[i] = static_cast<uint8_t>(parameters[i]);
    }
}

AdlibParameters wordParametersAt(const uint8_t* p) {
    AdlibParameters parameters{};
    for (size_t i = 0; i < adlibParameterCount; ++i) {
        // Parameter 12, the last, sits at byte 24, so the caller must have 26 bytes from p on.
        parameters[i] = readLe16(p + 2 * i);
    }
    return parameters;
}

void putWordParameters(const AdlibParameters& parameters, uint8_t* p) {
    for (size_t i = 0; i < adlibParameterCount; ++i) {
        writeLe16(p + 2 * i, static_cast<uint16_t>(parameters[i]));
    }
}

}  // namespace banks
