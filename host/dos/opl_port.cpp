#include "host/dos/opl_port.h"

#include "host/dos/platform.h"

void writeOplPort(void* /*context*/, uint16_t reg, uint8_t value) {
    // Bit 8 of the register becomes bit 1 of the port: 0x388 or 0x38A.
    const uint16_t indexPort = static_cast<uint16_t>(opl_port::bank0Index | ((reg >> 7) & 2));
    outputByte(indexPort, static_cast<uint8_t>(reg & 0xFF));
    // The chip needs time after the index and more after the data before it takes the next
    // access; reading the status port is the delay that works on every OPL3 card.
    inputByte(opl_port::delayPort);
    outputByte(static_cast<uint16_t>(indexPort + 1), value);
    inputByte(opl_port::delayPort);
    inputByte(opl_port::delayPort);
    inputByte(opl_port::delayPort);
}
