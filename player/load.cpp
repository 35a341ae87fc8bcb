// Indexing a tune image: header facts, instrument slots and pointers to the order list and to
// every block. The image is trusted beyond its version byte; images from outside go through
// checkTuneImage first.
#include "player/byte_width.h"
#include "player/tune_image.h"
#include "player/tune_player.h"

namespace {

using namespace tune_image;

// Until reset has written them, the shadow says "unknown" for every register.
constexpr uint8_t unwrittenRegister = 0xFF;

const uint8_t* loadVoice(InstrumentSlot& slot, const uint8_t* p) {
    slot.feedback[0] = lowNibble(*p);
    slot.feedback[1] = highNibble(*p);
    ++p;
    slot.detune = highNibble(*p);
    slot.riffSpeed = lowNibble(*p);
    ++p;
    slot.volume = *p++;
    for (uint8_t(&image)[operatorBytes] : slot.operators) {
        for (uint8_t& byte : image) {
            byte = *p++;
        }
    }
    return p;
}

const uint8_t* loadInstrument(InstrumentSlot& slot, const uint8_t* p) {
    const uint8_t voice = *p++;
    slot.algorithm = voice & voiceAlgorithmMask;
    slot.panning[0] = (voice >> voiceSecondPanningShift) & voicePanningMask;
    slot.panning[1] = (voice >> voiceFirstPanningShift) & voicePanningMask;
    if (slot.algorithm != noVoiceAlgorithm) {
        p = loadVoice(slot, p);
    } else {
        p += noVoiceParameterBytes;
    }
    slot.riff = nullptr;
    if ((voice & voiceHasRiff) != 0) {
        const uint16_t length = readU16(p);
        slot.riff = p + lengthBytes;
        p += lengthBytes + length;
    }
    return p;
}

// The rate field counts in steps of 0.4 ticks per second. Worked in 32 bits: every field value,
// up to 65535, gives a rate that fits the 16-bit tickRate exactly (at most 26214) instead of
// overflowing when doubled.
constexpr uint32_t rateFieldNumerator = 2;
constexpr uint32_t rateFieldDenominator = 5;
int16_t tickRateOfField(uint16_t field) {
    return static_cast<int16_t>(field * rateFieldNumerator / rateFieldDenominator);
}

// Numbers 128..255 have no slot: such a record is read past and its contents dropped.
const uint8_t* loadInstruments(TunePlayer& player, const uint8_t* p) {
    while (*p != instrumentListEnd) {
        const uint8_t number = p[0];
        p += instrumentHeaderBytes + p[1];
        InstrumentSlot discarded;
        InstrumentSlot& slot =
            number <= maxInstrumentNumber ? player.instruments[number - 1] : discarded;
        p = loadInstrument(slot, p);
    }
    return p + 1;
}

// Points every pattern and riff the image has at its first line record; a later block of the
// same number takes the place of an earlier one.
void indexBlocks(TunePlayer& player, const uint8_t* p) {
    for (const uint8_t*& pattern : player.patterns) {
        pattern = nullptr;
    }
    for (auto& riffRow : player.riffs) {
        for (const uint8_t*& riff : riffRow) {
            riff = nullptr;
        }
    }
    while (*p < patternNumberLimit) {
        player.patterns[*p] = p + blockHeaderBytes;
        p += blockHeaderBytes + readU16(p + 1);
    }
    ++p;
    for (;;) {
        const uint8_t riffNumber = highNibble(*p);
        const uint8_t channel = lowNibble(*p);
        if (riffNumber >= riffNumberLimit || channel > maxRiffChannel) {
            break;
        }
        // Channel 0 has no column in the riff table; such a block is skipped.
        if (channel != 0) {
            player.riffs[riffNumber][channel - 1] = p + blockHeaderBytes;
        }
        p += blockHeaderBytes + readU16(p + 1);
    }
}

const uint8_t* skipDescription(const uint8_t* p) {
    while (*p != 0) {
        ++p;
    }
    return p + 1;
}

}  // namespace

void TunePlayer::load(const uint8_t* image, RegisterWriter writer, void* context) {
    ready = false;
    if (image[versionOffset] != supportedVersion) {
        tickRate = -1;
        return;
    }
    writeRegister = writer;
    writeContext = context;

    const uint8_t flags = image[flagsOffset];
    speed = flags & flagSpeedMask;
    const uint8_t* p = image + rateFieldOffset;
    tickRate = defaultTickRate;
    if ((flags & flagRateField) != 0) {
        tickRate = tickRateOfField(readU16(p));
        p += lengthBytes;
    }
    if ((flags & flagSlowTiming) != 0) {
        tickRate = slowTickRate;
    }
    p = skipDescription(p);
    p = loadInstruments(*this, p);
    orderCount = *p;
    orderList = p + 1;
    p += 1 + orderCount;
    indexBlocks(*this, p);

    for (uint8_t& reg : registers) {
        reg = unwrittenRegister;
    }
    reset();
    ready = true;
}
