// Indexing a tune image: header facts, instrument slots and pointers to the order list and to
// every block. The image is trusted beyond its version byte; images from outside go through
// checkTuneImage first.
#include "player/tune_image.h"
#include "player/tune_player.h"

namespace {

const uint8_t* loadInstrument(InstrumentSlot& slot, const uint8_t* p) {
    using namespace tune_image;
    const uint8_t voice = *p++;
    slot.algorithm = voice & voiceAlgorithmMask;
    slot.panning[0] = (voice >> voiceSecondPanningShift) & voicePanningMask;
    slot.panning[1] = (voice >> voiceFirstPanningShift) & voicePanningMask;
    if (slot.algorithm != noVoiceAlgorithm) {
        slot.feedback[0] = *p & 0x0F;
        slot.feedback[1] = static_cast<uint8_t>(*p >> 4);
        ++p;
        slot.detune = static_cast<uint8_t>(*p >> 4);
        slot.riffSpeed = *p & 0x0F;
        ++p;
        slot.volume = *p++;
        for (uint8_t(&image)[operatorBytes] : slot.operators) {
            for (uint8_t& byte : image) {
                byte = *p++;
            }
        }
    } else {
        p += noVoiceParameterBytes;
    }
    slot.riff = nullptr;
    if ((voice & voiceHasRiff) != 0) {
        const uint16_t length = readU16(p);
        slot.riff = p + 2;
        p += 2 + length;
    }
    return p;
}

}  // namespace

void TunePlayer::load(const uint8_t* image, RegisterWriter writer, void* context) {
    using namespace tune_image;
    ready = false;
    if (image[versionOffset] != supportedVersion) {
        tickRate = -1;
        return;
    }
    writeRegister = writer;
    writeContext = context;
    for (const uint8_t*& pattern : patterns) {
        pattern = nullptr;
    }
    for (auto& riffRow : riffs) {
        for (const uint8_t*& riff : riffRow) {
            riff = nullptr;
        }
    }

    const uint8_t flags = image[flagsOffset];
    speed = flags & flagSpeedMask;
    const uint8_t* p = image + rateFieldOffset;
    tickRate = defaultTickRate;
    if ((flags & flagRateField) != 0) {
        // Worked in 32 bits: every field value, up to 65535, gives a rate that fits the 16-bit
        // tickRate exactly (at most 26214) instead of overflowing when doubled.
        const uint32_t field = readU16(p);
        tickRate = static_cast<int16_t>(field * 2 / 5);
        p += 2;
    }
    if ((flags & flagSlowTiming) != 0) {
        tickRate = slowTickRate;
    }
    while (*p != 0) {
        ++p;
    }
    ++p;

    while (*p != instrumentListEnd) {
        const uint8_t number = p[0];
        p += 2 + p[1];
        // Numbers 128..255 have no slot: the record is read past and its contents dropped.
        InstrumentSlot discarded;
        InstrumentSlot& slot = number <= maxInstrumentNumber ? instruments[number - 1] : discarded;
        p = loadInstrument(slot, p);
    }
    ++p;

    orderCount = *p;
    orderList = p + 1;
    p += 1 + orderCount;

    while (*p < patternNumberLimit) {
        patterns[*p] = p + 3;
        p += 3 + readU16(p + 1);
    }
    ++p;

    for (;;) {
        const uint8_t riffNumber = static_cast<uint8_t>(*p >> 4);
        const uint8_t channel = *p & 0x0F;
        if (riffNumber >= riffNumberLimit || channel > maxRiffChannel) {
            break;
        }
        // Channel 0 has no column in the riff table; such a block is skipped.
        if (channel != 0) {
            riffs[riffNumber][channel - 1] = p + 3;
        }
        p += 3 + readU16(p + 1);
    }

    for (uint8_t& reg : registers) {
        reg = 0xFF;
    }
    reset();
    ready = true;
}
