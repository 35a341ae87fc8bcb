// A register log read from a file someone else made: its plain bytes, kept whole, and the facts
// its reader found in them: the format, the chip, how long the log lasts on its own clock, where
// it loops, its tag, and where its commands lie. The writes themselves stay in the bytes; a
// LogCursor (playback/logs/log_cursor.h) decodes them in order when they are wanted, so a log
// takes no more memory than its file. Readers (playback/log_readers/log_reader.h) take the bytes
// and walk every command once, so a log they accept decodes to its end. Nothing here touches a file
// system.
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

// Where a log's commands lie in its bytes, and what decoding them needs besides.
struct LogLayout {
    size_t start = 0;      // the first command
    size_t end = 0;        // past the last byte a command may take
    size_t loopStart = 0;  // VGM: the command playback comes back to; 0 for none
    // DRO 2.0: the codes that are delays rather than registers, and the map of the others.
    uint8_t shortDelayCode = 0;
    uint8_t longDelayCode = 0;
    uint8_t codeMapLength = 0;
    size_t codeMap = 0;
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
    uint64_t length = 0;       // on the log's clock; no write lies beyond it
    bool looped = false;
    uint64_t loopTime = 0;            // where playback comes back to
    size_t writeCount = 0;            // the chip's writes, the whole log through
    size_t loopWriteIndex = 0;        // how many of them come before the loop point
    size_t skippedCommands = 0;       // other chips' commands and data blocks
    std::string title, game, author;  // from a VGM's GD3 tag, as UTF-8

    std::vector<uint8_t> bytes;  // the log's plain bytes, as read or inflated
    LogLayout layout;

    uint64_t loopLength() const { return looped ? length - loopTime : 0; }
};

// The synth frame from which something at `time` on a clock of `rate` per second takes effect:
// the first frame that does not begin before it, ceil(time x frameRate / rate).
uint64_t logFrame(uint64_t time, uint32_t rate);

// What the first bytes say the file is; a log is told apart from a tune image by them alone.
enum class LogKind : uint8_t { NotALog, Vgm, Dro, Gzip };
LogKind logKindOf(const uint8_t* data, size_t size);

const char* chipName(RegisterLog::Chip chip);

#endif
