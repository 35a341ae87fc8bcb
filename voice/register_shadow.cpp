#include "voice/register_shadow.h"

void RegisterShadow::setRegister(uint16_t reg, uint8_t value) {
    registers[reg] = value;
    // A player that never accepted an image has no writer; the shadow still follows, so a later
    // read-modify-write sees what the player meant to write.
    if (writeRegister != nullptr) {
        writeRegister(writeContext, reg, value);
    }
}
