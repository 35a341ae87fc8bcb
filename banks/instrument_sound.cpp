/*
 * Turns an instrument record into short texts for lists. Both functions start from the record's
 * algorithm, which decides whether there is a chip voice at all and whether the first half's
 * operators join in. The description then adds only what can be heard with that algorithm, and
 * leaves out settings at their plain value. Nothing is kept between calls.
 */
#include "banks/instrument_sound.h"

#include "player/tune_image.h"
#include "voice/opl3_layout.h"

namespace banks {

namespace {

// Indexed by the algorithm without a check, so the order is fixed and algorithm() must stay within
// 0..7.
const char* const connections[8] = {
    "FM",           "additive",          "4-op chain",           "4-op chain + 1 alone",
    "two FM pairs", "FM pair + 2 alone", "four operators alone", "no chip voice",
};

}  // namespace

const char* operatorCount(const authoring::Instrument& record) {
    const uint8_t algorithm = record.algorithm();
    if (algorithm == tune_image::noVoiceAlgorithm) {
        return "none";
    }
    return voice::usesFirstHalf(algorithm) ? "4-op" : "2-op";
}

std::string soundDescription(const authoring::Instrument& record) {
    const uint8_t algorithm = record.algorithm();
    std::string text = connections[algorithm];
    if (algorithm == tune_image::noVoiceAlgorithm) {
        return text;
    }
    // Feedback 0x53 holds 3 for the second half and 5 for the first: a 2-op voice shows "feedback
    // 3", a 4-op chain "feedback 5", two voices "feedback 3/5".
    const unsigned second = record.feedback & 7u;
    const unsigned first = record.feedback >> 4 & 7u;
    // Feedback is heard on the first operator of each chain: the second half's modulator for
    // one 2-op voice, the first half's for a 4-op chain, both for two voices.
    if (!voice::usesFirstHalf(algorithm)) {
        if (second != 0) {
            text += ", feedback " + std::to_string(second);
        }
    } else if (voice::joinsFourOperatorPair(algorithm)) {
        if (first != 0) {
            text += ", feedback " + std::to_string(first);
        }
    } else if (second != 0 || first != 0) {
        text += ", feedback " + std::to_string(second) + "/" + std::to_string(first);
    }
    // The detune is the upper four bits, and is shown only where there is a second voice or half
    // for it to act on.
    if ((record.detune >> 4) != 0 && voice::usesFirstHalf(algorithm)) {
        text += ", detune " + std::to_string(record.detune >> 4);
    }
    const auto& carrier = record.operators[0];
    const uint8_t flags = carrier[voice::flagsByte];
    text += "; carrier A" + std::to_string(carrier[voice::attackDecayByte] >> 4) + " D" +
            std::to_string(carrier[voice::attackDecayByte] & 15) + " S" +
            std::to_string(carrier[voice::sustainReleaseByte] >> 4) + " R" +
            std::to_string(carrier[voice::sustainReleaseByte] & 15) +
            ((flags & 0x20) != 0 ? " held" : " fading");
    // Multiplier 1 goes unsaid as the plain case, while 0, which the chip takes as one half, is
    // shown as 0.
    if ((flags & 15) != 1) {
        text += ", multiplier " + std::to_string(flags & 15);
    }
    if (carrier[voice::waveformByte] != 0) {
        text += ", wave " + std::to_string(carrier[voice::waveformByte]);
    }
    return text;
}

}  // namespace banks
