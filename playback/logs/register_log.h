// A register log read from a file someone else made: the chip's writes in order, each at a time
// on the log's own clock, how long the log lasts, where it loops and what its tag says. Readers
// take the file's bytes; nothing here touches a file system.
#ifndef FMTUNE_PLAYBACK_LOGS_REGISTER_LOG_H
#define FMTUNE_PLAYBACK_LOGS_REGISTER_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LogWrite {
    uint64_t time;  // on the log's clock (RegisterLog::timeRate units per second)
    uint16_t reg;   // 0x000..0x1FF; bit 8 is the chip's second bank
    uint8_t value;
};

struct RegisterLog {
    enum class Format : uint8_t { Vgm, Dro };
    enum class Chip : uint8_t { Opl2, Opl3 };

    Format format = Format::Vgm;
    uint16_t version = 0;  // VGM: BCD as in the header (0x171); DRO: major << 8 | minor
    // OPL3 when a VGM names a YMF262 or uses its commands, or a capture writes the second bank
    Chip chip = Chip::Opl2;
    uint32_t clock = 0;        // VGM: the OPL's clock in Hz from the header, 0 when not given
    uint8_t hardwareType = 0;  // DRO: the header's hardware type field as written
    uint32_t timeRate = 0;     // 44100 for VGM samples, 1000 for capture milliseconds
    std::vector<LogWrite> writes;
    uint64_t length = 0;  // on the log's clock; no write lies beyond it
    bool looped = false;
    uint64_t loopTime = 0;            // where playback comes back to
    size_t loopWriteIndex = 0;        // the first write at or after the loop point
    size_t skippedCommands = 0;       // other chips' commands and data blocks
    std::string title, game, author;  // from a VGM's GD3 tag, as UTF-8

    uint64_t loopLength() const { return looped ? length - loopTime : 0; }
};

// Where a log stops making sense, for a one-line report.
struct LogError {
    bool failed = false;
    size_t offset = 0;
    std::string reason;
};

// The synth frame from which something at `time` on a clock of `rate` per second takes effect:
// the first frame that does not begin before it, ceil(time x frameRate / rate).
uint64_t logFrame(uint64_t time, uint32_t rate);

// What the first bytes say the file is; a log is told apart from a tune image by them alone.
enum class LogKind : uint8_t { NotALog, Vgm, Dro, Gzip };
LogKind logKindOf(const uint8_t* data, size_t size);

// Reads an uncompressed VGM or DOSBox capture. On failure `log` is left unspecified.
LogError readRegisterLog(const uint8_t* data, size_t size, RegisterLog& log);

const char* chipName(RegisterLog::Chip chip);

#endif
