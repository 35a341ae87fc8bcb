// The chip's registers as the player last wrote them, and the one path that writes a register:
// shadow first, then the chip. The chip is never read, so every partial update takes the bits it
// keeps from here.
#ifndef FMTUNE_VOICE_REGISTER_SHADOW_H
#define FMTUNE_VOICE_REGISTER_SHADOW_H

#include <stdint.h>

#include "chip/opl3_registers.h"

// The chip write callback. Register 0x000..0x1FF; bit 8 selects the chip's second bank.
typedef void (*RegisterWriter)(void* context, uint16_t reg, uint8_t value);

struct RegisterShadow {
    RegisterWriter writeRegister = nullptr;
    void* writeContext = nullptr;
    uint8_t registers[opl3::registerCount] = {};

    void setRegister(uint16_t reg, uint8_t value);
};

#endif
