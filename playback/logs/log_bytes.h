// Little-endian fields of a log file, read only after the caller has checked they are inside it,
// and offsets as the refusals write them.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_BYTES_H
#define FMTUNE_PLAYBACK_LOGS_LOG_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | static_cast<uint16_t>(p[1] << 8));
}

inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// "0x1a2", as offsets appear in reasons.
std::string hexText(uint64_t value);

#endif
