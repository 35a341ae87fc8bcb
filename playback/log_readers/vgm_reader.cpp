#include "playback/log_readers/vgm_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "playback/log_readers/vgm_tag.h"
#include "playback/logs/log_bytes.h"
#include "playback/logs/log_limits.h"
#include "playback/logs/log_walk.h"

namespace {

constexpr uint32_t minimumHeader = 0x40;
constexpr uint32_t newestVersion = 0x171;
constexpr uint32_t eofField = 0x04;
constexpr uint32_t versionField = 0x08;
constexpr uint32_t chipsField = 0x0C;  // where refusals about the chips point: the first clock
constexpr uint32_t gd3Field = 0x14;
constexpr uint32_t totalSamplesField = 0x18;
constexpr uint32_t loopField = 0x1C;
constexpr uint32_t dataOffsetField = 0x34;
constexpr uint32_t ym3812ClockField = 0x50;
constexpr uint32_t ymf262ClockField = 0x5C;
// Bit 30 of a clock asks for a second chip of the kind, bit 31 picks a variant; neither is Hz.
constexpr uint32_t clockMask = 0x3FFFFFFF;

// The chips a header can name by a clock, with the version that brought the field, so that a
// log for none of the OPLs can say what it is for.
struct ChipField {
    uint32_t offset;
    uint32_t since;
    const char* name;
};
constexpr ChipField chipFields[] = {
    {0x0C, 0x100, "SN76489"},    {0x10, 0x100, "YM2413"},  {0x2C, 0x110, "YM2612"},
    {0x30, 0x110, "YM2151"},     {0x38, 0x151, "SegaPCM"}, {0x40, 0x151, "RF5C68"},
    {0x44, 0x151, "YM2203"},     {0x48, 0x151, "YM2608"},  {0x4C, 0x151, "YM2610"},
    {0x50, 0x151, "YM3812"},     {0x54, 0x151, "YM3526"},  {0x58, 0x151, "Y8950"},
    {0x5C, 0x151, "YMF262"},     {0x60, 0x151, "YMF278B"}, {0x64, 0x151, "YMF271"},
    {0x68, 0x151, "YMZ280B"},    {0x6C, 0x151, "RF5C164"}, {0x70, 0x151, "PWM"},
    {0x74, 0x151, "AY8910"},     {0x80, 0x161, "GameBoy"}, {0x84, 0x161, "NES APU"},
    {0x88, 0x161, "MultiPCM"},   {0x8C, 0x161, "uPD7759"}, {0x90, 0x161, "OKIM6258"},
    {0x98, 0x161, "OKIM6295"},   {0x9C, 0x161, "K051649"}, {0xA0, 0x161, "K054539"},
    {0xA4, 0x161, "HuC6280"},    {0xA8, 0x161, "C140"},    {0xAC, 0x161, "K053260"},
    {0xB0, 0x161, "Pokey"},      {0xB4, 0x161, "QSound"},  {0xB8, 0x171, "SCSP"},
    {0xC0, 0x171, "WonderSwan"}, {0xC4, 0x171, "VSU"},     {0xC8, 0x171, "SAA1099"},
    {0xCC, 0x171, "ES5503"},     {0xD0, 0x171, "ES5506"},  {0xD8, 0x171, "X1-010"},
    {0xDC, 0x171, "C352"},       {0xE0, 0x171, "GA20"},
};

struct Header {
    const uint8_t* data = nullptr;
    uint32_t version = 0;
    size_t dataStart = minimumHeader;
    size_t dataEnd = 0;
    uint32_t ym3812 = 0, ymf262 = 0;  // the clocks, without their flag bits
    // A field exists when the version has it and it lies before the commands; in older or
    // shorter headers those bytes are something else.
    uint32_t field(uint32_t offset, uint32_t since) const {
        if (version < since || offset + 4 > dataStart) {
            return 0;
        }
        return readLe32(data + offset);
    }
    bool namesAnOpl() const { return ym3812 != 0 || ymf262 != 0; }
};

// The version, and where the commands begin and the file ends.
Refusal readLayout(size_t size, Header& header) {
    const uint8_t* data = header.data;
    if (size < minimumHeader) {
        return Refusal::at(size, "bad header: shorter than the 64 bytes of a VGM header");
    }
    header.version = readLe32(data + versionField);
    if (header.version < 0x100 || header.version > newestVersion) {
        return Refusal::at(versionField, "bad header: version " + hexText(header.version) +
                                             " is not 1.00 to 1.71");
    }
    if (header.version >= 0x150 && readLe32(data + dataOffsetField) != 0) {
        const uint64_t start = uint64_t{dataOffsetField} + readLe32(data + dataOffsetField);
        if (start < minimumHeader || start > size) {
            return Refusal::at(dataOffsetField, "bad header: the data offset " + hexText(start) +
                                                    " is outside the file");
        }
        header.dataStart = static_cast<size_t>(start);
    }
    const uint64_t eof = uint64_t{eofField} + readLe32(data + eofField);
    if (eof > size || eof < header.dataStart) {
        return Refusal::at(eofField, "bad header: the end-of-file offset " + hexText(eof) +
                                         " is outside the file (" + hexText(size) + " bytes)");
    }
    header.dataEnd = static_cast<size_t>(eof);
    return Refusal();
}

Refusal readTag(Header& header, RegisterLog& log) {
    const uint32_t gd3 = readLe32(header.data + gd3Field);
    if (gd3 == 0) {
        return Refusal();
    }
    const uint64_t start = uint64_t{gd3Field} + gd3;
    if (start >= header.dataEnd) {
        return Refusal::at(gd3Field, "the GD3 offset " + hexText(start) + " is outside the file");
    }
    const Refusal refusal =
        readGd3Tag(header.data, header.dataEnd, static_cast<size_t>(start), log);
    // The tag normally follows the commands; they cannot run into it.
    if (!refusal && start >= header.dataStart) {
        header.dataEnd = static_cast<size_t>(start);
    }
    return refusal;
}

std::string otherChips(const Header& header) {
    std::string names;
    for (const ChipField& chip : chipFields) {
        if ((header.field(chip.offset, chip.since) & clockMask) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(chip.name);
        }
    }
    return names;
}

Refusal readClocks(Header& header, RegisterLog& log) {
    header.ym3812 = header.field(ym3812ClockField, 0x151) & clockMask;
    header.ymf262 = header.field(ymf262ClockField, 0x151) & clockMask;
    const std::string others = otherChips(header);
    if (!header.namesAnOpl() && !others.empty()) {
        return Refusal::at(chipsField, "the log is for " + others + ", not for an OPL2 or OPL3");
    }
    log.clock = header.ymf262 != 0 ? header.ymf262 : header.ym3812;
    return Refusal();
}

// Where the loop begins, when the header gives one; the walk finds out whether a command does.
Refusal readLoopOffset(const Header& header, LogLayout& layout) {
    const uint32_t loop = readLe32(header.data + loopField);
    if (loop == 0) {
        return Refusal();
    }
    const uint64_t at = uint64_t{loopField} + loop;
    if (at < header.dataStart || at >= header.dataEnd) {
        return Refusal::at(loopField, "the loop offset " + hexText(at) + " is outside the data");
    }
    layout.loopStart = static_cast<size_t>(at);
    return Refusal();
}

// A loop is walked once each time round, so it may not hold more commands than its time allows.
Refusal checkLoopLength(const LogWalk& walk, const RegisterLog& log) {
    const uint64_t allowed = maxLoopCommandsPerSample * log.loopLength();
    if (!log.looped || walk.loopCommandsBesidesWrites <= allowed) {
        return Refusal();
    }
    return Refusal::at(loopField, "the loop from " + hexText(log.layout.loopStart) + " holds " +
                                      std::to_string(walk.loopCommandsBesidesWrites) +
                                      " commands besides its writes in " +
                                      std::to_string(log.loopLength()) + " samples (at most " +
                                      std::to_string(maxLoopCommandsPerSample) + " a sample)");
}

// What the walk through the commands found: the counts, the chip, the length and the loop.
Refusal takeWalk(const Header& header, const LogWalk& walk, RegisterLog& log) {
    if (log.layout.loopStart != 0 && !walk.loopReached) {
        return Refusal::at(loopField, "the loop offset " + hexText(log.layout.loopStart) +
                                          " is not at the start of a command");
    }
    if (walk.writes == 0 && !header.namesAnOpl()) {
        return Refusal::at(chipsField, "the log names no chip and holds no OPL2 or OPL3 writes");
    }
    log.writeCount = walk.writes;
    log.skippedCommands = walk.skipped;
    log.chip =
        header.ymf262 != 0 || walk.opl3Commands ? RegisterLog::Chip::Opl3 : RegisterLog::Chip::Opl2;
    log.length = std::max<uint64_t>(walk.time, readLe32(header.data + totalSamplesField));
    // A loop that takes no time would come straight back to itself: the log just ends there.
    log.looped = walk.loopReached && walk.loopTime < log.length;
    log.loopTime = walk.loopReached ? walk.loopTime : 0;
    log.loopWriteIndex = walk.loopReached ? walk.writesBeforeLoop : 0;
    return checkLoopLength(walk, log);
}

}  // namespace

Refusal readVgmLog(std::vector<uint8_t> bytes, RegisterLog& log) {
    log = RegisterLog{};
    log.format = RegisterLog::Format::Vgm;
    log.timeRate = 44100;
    log.bytes = std::move(bytes);
    Header header;
    header.data = log.bytes.data();
    Refusal refusal = refuseOversizedLog(log.bytes.size());
    if (!refusal) {
        refusal = readLayout(log.bytes.size(), header);
    }
    if (!refusal) {
        log.version = static_cast<uint16_t>(header.version);
        refusal = readTag(header, log);
    }
    if (!refusal) {
        refusal = readClocks(header, log);
    }
    if (!refusal) {
        refusal = readLoopOffset(header, log.layout);
    }
    if (refusal) {
        return refusal;
    }
    log.layout.start = header.dataStart;
    log.layout.end = header.dataEnd;
    LogWalk walk;
    refusal = walkLog(log, walk);
    return refusal ? refusal : takeWalk(header, walk, log);
}
