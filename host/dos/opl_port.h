// The register writer that sends the player's writes to an OPL3 chip at the PC's FM ports.
#ifndef FMTUNE_HOST_DOS_OPL_PORT_H
#define FMTUNE_HOST_DOS_OPL_PORT_H

#include <stdint.h>

namespace opl_port {
constexpr uint16_t bank0Index = 0x388;
constexpr uint16_t bank1Index = 0x38A;
// Reads of this port only let time pass; its status value is never looked at.
constexpr uint16_t delayPort = 0x388;
}  // namespace opl_port

// A RegisterWriter: register 0x000..0x1FF, bit 8 picks the bank. The context is not used.
void writeOplPort(void* context, uint16_t reg, uint8_t value);

#endif
