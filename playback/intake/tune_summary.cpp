/*
 * Walks a checked image from front to back with one pointer, collecting header facts, instruments,
 * orders, and pattern and riff numbers. The sections must be read in this order, since each starts
 * where the one before it ends. The walk has no bounds tests of its own and relies on the
 * structural check for every length and end mark.
 */
#include "playback/intake/tune_summary.h"

#include <algorithm>
#include <memory>

#include "player/player_view.h"
#include "player/tune_image.h"
#include "player/tune_player.h"

namespace {

void noWrite(void*, uint16_t, uint8_t) {}

void addOnce(std::vector<uint8_t>& list, uint8_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

}  // namespace

TuneSummary summarizeTune(const uint8_t* image) {
    using namespace tune_image;
    TuneSummary summary;
    summary.signature.assign(reinterpret_cast<const char*>(image), signatureLength);
    const uint8_t flags = image[flagsOffset];
    summary.speed = flags & flagSpeedMask;
    summary.hasRateField = (flags & flagRateField) != 0;
    summary.slowTiming = (flags & flagSlowTiming) != 0;
    const uint8_t* p = image + rateFieldOffset;
    if (summary.hasRateField) {
        summary.rateField = readU16(p);
        p += 2;
    }
    // The rate is the player's own reading of the header, not a second derivation of it.
    auto player = std::make_unique<TunePlayer>();
    player->load(image, noWrite, nullptr);
    summary.tickRate = PlayerView(*player).tickRate();

    const auto* description = reinterpret_cast<const char*>(p);
    summary.description = description;
    // The extra 1 steps over the description's 0 byte.
    p += summary.description.size() + 1;

    while (*p != instrumentListEnd) {
        InstrumentSummary instrument;
        instrument.number = p[0];
        // A record starts with its number and name length, then the name, so p[1] must be read
        // before p moves on.
        instrument.name.assign(reinterpret_cast<const char*>(p + 2), p[1]);
        p += 2 + p[1];
        const uint8_t voice = *p++;
        instrument.algorithm = voice & voiceAlgorithmMask;
        instrument.hasRiff = (voice & voiceHasRiff) != 0;
        if (instrument.algorithm != noVoiceAlgorithm) {
            instrument.volume = p[2];
            p += voiceParameterBytes;
        } else {
            p += noVoiceParameterBytes;
        }
        if (instrument.hasRiff) {
            // The riff's length word does not count itself, hence the 2 on top.
            p += 2 + readU16(p);
        }
        summary.instruments.push_back(instrument);
    }
    ++p;

    // A count byte comes before the orders: with a count of 3 they are p[1] to p[3], and p moves
    // on by 4.
    summary.orders.assign(p + 1, p + 1 + *p);
    p += 1 + *p;
    // A block is a number, a 16-bit length and its data; the first byte at or past the limit ends
    // the list.
    while (*p < patternNumberLimit) {
        addOnce(summary.patterns, *p);
        p += 3 + readU16(p + 1);
    }
    ++p;
    // Either half out of range ends the list. 0x23 is riff 2 on channel 3.
    while ((*p >> 4) < riffNumberLimit && (*p & 0x0F) <= maxRiffChannel) {
        addOnce(summary.riffs, *p);
        p += 3 + readU16(p + 1);
    }
    std::sort(summary.patterns.begin(), summary.patterns.end());
    std::sort(summary.riffs.begin(), summary.riffs.end());
    return summary;
}
