#include "voice/opl3_layout.h"

// Channels 0..5 pair chip channels k and k + 3 of one bank, so that 0x104 can join them into one
// four-operator voice; channels 6..8 take chip channel 6..8 of each bank.
const uint16_t firstHalfOffset[playerChannelCount] = {0x000, 0x001, 0x002, 0x100, 0x101,
                                                      0x102, 0x006, 0x007, 0x008};
const uint16_t secondHalfOffset[playerChannelCount] = {0x003, 0x004, 0x005, 0x103, 0x104,
                                                       0x105, 0x106, 0x107, 0x108};

// Per row: carrier and modulator of the second half, then carrier and modulator of the first.
const uint16_t operatorOffsets[playerChannelCount][4] = {
    {0x00B, 0x008, 0x003, 0x000}, {0x00C, 0x009, 0x004, 0x001}, {0x00D, 0x00A, 0x005, 0x002},
    {0x10B, 0x108, 0x103, 0x100}, {0x10C, 0x109, 0x104, 0x101}, {0x10D, 0x10A, 0x105, 0x102},
    {0x113, 0x110, 0x013, 0x010}, {0x114, 0x111, 0x014, 0x011}, {0x115, 0x112, 0x015, 0x012},
};

const uint16_t noteFrequencies[12] = {0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                                      0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE};

const uint8_t carrierMask[8][4] = {
    {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1},
    {1, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0},
};

// Multiplier 0, full attenuation, no attack, slowest release: an idle operator makes no sound.
const uint8_t silentOperator[5] = {0x00, 0x3F, 0x00, 0xF0, 0x00};
