/*
 * Assembles VGM and DRO register logs byte by byte. Calls on Vgm or Dro add writes and waits,
 * advance a running time and record the writes made through them together with that time. Vgm
 * encodes its commands at once, while Dro keeps events and encodes them in build, where major
 * picks the layout. Both build methods are const and leave the collected data as it was, so more
 * can be added and built again.
 */
#include "tests/support/log_builder.h"

#include <algorithm>
#include <cstring>

namespace log_builder {

namespace {

void put16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

void appendUtf16(std::vector<uint8_t>& bytes, const std::string& text) {
    // Latin-1 is enough for the tests' texts, plus one pair for a character beyond 16 bits,
    // written as "\U" in the text.
    for (size_t i = 0; i < text.size(); ++i) {
        // The marker is two characters, a backslash and a U, so the extra increment skips the
        // second one.
        if (text.compare(i, 2, "\\U") == 0) {
            put16(bytes, 0xD83C);  // U+1F3B5, a musical note
            put16(bytes, 0xDFB5);
            ++i;
            continue;
        }
        // Going through uint8_t stops sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
        put16(bytes, static_cast<uint8_t>(text[i]));
    }
    // The terminator is written for an empty text too, which keeps the later fields in their
    // places.
    put16(bytes, 0);
}

}  // namespace

// Overwrites four bytes that must already exist, low byte first, unlike append32, which grows the
// vector. at() throws if the field reaches past the end.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.at(offset + static_cast<size_t>(shift / 8)) =
            static_cast<uint8_t>((value >> shift) & 0xFF);
    }
}

Vgm& Vgm::opl3(uint16_t reg, uint8_t value) {
    // Bit 8 of the register picks the command, and the low byte follows: register 0x105 becomes
    // 0x5F 0x05. The recorded write keeps the full register number.
    commands_.push_back((reg & 0x100) != 0 ? 0x5F : 0x5E);
    commands_.push_back(static_cast<uint8_t>(reg & 0xFF));
    commands_.push_back(value);
    writes_.push_back({samples_, reg, value});
    return *this;
}

Vgm& Vgm::opl2(uint8_t reg, uint8_t value) {
    commands_.insert(commands_.end(), {0x5A, reg, value});
    writes_.push_back({samples_, reg, value});
    return *this;
}

Vgm& Vgm::wait(uint32_t samples) {
    // The clock moves first because the loop below counts samples down to zero.
    samples_ += samples;
    while (samples > 0) {
        // One-byte commands exist for 735 and 882 samples, a 60th and a 50th of a second at 44100
        // Hz, and for 1 to 16 samples, where 16 becomes 0x7F.
        if (samples == 735) {
            commands_.push_back(0x62);
            samples = 0;
        } else if (samples == 882) {
            commands_.push_back(0x63);
            samples = 0;
        } else if (samples <= 16) {
            commands_.push_back(static_cast<uint8_t>(0x70 + samples - 1));
            samples = 0;
        } else {
            // Longer waits are split to fit 16 bits: 70000 becomes 65535 and then 4465.
            const uint32_t step = std::min<uint32_t>(samples, 0xFFFF);
            commands_.push_back(0x61);
            put16(commands_, static_cast<uint16_t>(step));
            samples -= step;
        }
    }
    return *this;
}

// The bytes are not interpreted: the caller states how long they last, and register writes among
// them don't reach writes_.
Vgm& Vgm::raw(const std::vector<uint8_t>& bytes, uint32_t samples) {
    commands_.insert(commands_.end(), bytes.begin(), bytes.end());
    samples_ += samples;
    return *this;
}

Vgm& Vgm::dataBlock(uint8_t type, uint32_t size) {
    commands_.insert(commands_.end(), {0x67, 0x66, type});
    append32(commands_, size);
    for (uint32_t i = 0; i < size; ++i) {
        commands_.push_back(static_cast<uint8_t>(0x5E + i));  // looks like commands; is not
    }
    return *this;
}

// Marks the current end of the commands, writes and time as the loop start; a later call replaces
// the mark.
Vgm& Vgm::loopHere() {
    looped_ = true;
    loopCommand_ = commands_.size();
    loopWriteIndex_ = writes_.size();
    loopSample_ = samples_;
    return *this;
}

Vgm& Vgm::tags(const std::string& title_, const std::string& game_, const std::string& author_) {
    tagged = true;
    title = title_;
    game = game_;
    author = author_;
    return *this;
}

std::vector<uint8_t> Vgm::build() const {
    // The header starts as zeros, so a field that isn't set below reads as 0. dataStart must cover
    // the fields that are set, or put32 throws.
    std::vector<uint8_t> file(dataStart, 0);
    std::memcpy(file.data(), "Vgm ", 4);
    put32(file, 0x08, version);
    put32(file, 0x18, totalGiven ? total : static_cast<uint32_t>(samples_));
    if (version >= 0x150) {
        // Offsets in this header count from their own field: a dataStart of 0x100 is stored as
        // 0x100 - 0x34 = 0xCC.
        put32(file, 0x34, dataStart - 0x34);
    }
    // A clock is written only if the header extends past its four bytes; in a shorter one that
    // place would belong to the commands or not exist.
    if (dataStart >= 0x54) {
        put32(file, 0x50, ym3812Clock);
    }
    if (dataStart >= 0x60) {
        put32(file, 0x5C, ymf262Clock);
    }
    if (otherClockField != 0) {
        put32(file, otherClockField, otherClock);
    }
    if (looped_) {
        // With dataStart 0x100 and three command bytes before the loop, this stores 0x103 - 0x1C =
        // 0xE7. The next field holds the samples from the loop start to the end.
        put32(file, 0x1C, static_cast<uint32_t>(dataStart + loopCommand_ - 0x1C));
        put32(file, 0x20, static_cast<uint32_t>(samples_ - loopSample_));
    }
    file.insert(file.end(), commands_.begin(), commands_.end());
    // The end command goes into the file only, so commands_ stays open for more.
    file.push_back(0x66);
    if (tagged) {
        // Taken after the end command and before the tag block is appended, when the file's size
        // is exactly where that block starts.
        put32(file, 0x14, static_cast<uint32_t>(file.size() - 0x14));
        // Collected apart from the file because their byte count has to precede them.
        std::vector<uint8_t> texts;
        // Title, game, system, author, each in English and Japanese; date, converter, notes.
        for (const std::string& text :
             {title, std::string(), game, std::string(), std::string("IBM PC"), std::string(),
              author, std::string(), std::string(), std::string("tests"), std::string()}) {
            appendUtf16(texts, text);
        }
        file.insert(file.end(), {'G', 'd', '3', ' '});
        append32(file, 0x100);
        append32(file, static_cast<uint32_t>(texts.size()));
        file.insert(file.end(), texts.begin(), texts.end());
    }
    // Comes last because it needs the final size; the count leaves out the four bytes before this
    // field.
    put32(file, 0x04, static_cast<uint32_t>(file.size() - 4));
    return file;
}

Dro& Dro::write(uint16_t reg, uint8_t value) {
    events_.push_back({false, 0, reg, value});
    writes_.push_back({ms_, reg, value});
    return *this;
}

Dro& Dro::delay(uint32_t ms) {
    events_.push_back({true, ms, 0, 0});
    ms_ += ms;
    return *this;
}

std::vector<uint8_t> Dro::build() const {
    return major == 2 ? buildVersion2() : buildVersion1();
}

std::vector<uint8_t> Dro::buildVersion1() const {
    std::vector<uint8_t> data;
    // The bank is a state of the stream that starts low, so a switch code is written only when a
    // write needs the other bank.
    bool high = false;
    for (const Event& event : events_) {
        if (event.isDelay) {
            uint32_t left = event.ms;
            while (left > 0) {
                // Delays are stored less one. 256 ms becomes 0x00 0xFF, 300 ms becomes 0x01 0x2B
                // 0x01, and 65536 ms is the longest single step.
                const uint32_t step = std::min<uint32_t>(left, 0x10000);
                if (step <= 0x100) {
                    data.insert(data.end(), {0x00, static_cast<uint8_t>(step - 1)});
                } else {
                    data.push_back(0x01);
                    put16(data, static_cast<uint16_t>(step - 1));
                }
                left -= step;
            }
            continue;
        }
        const bool wantHigh = (event.reg & 0x100) != 0;
        if (wantHigh != high) {
            data.push_back(wantHigh ? 0x03 : 0x02);
            high = wantHigh;
        }
        const auto reg = static_cast<uint8_t>(event.reg & 0xFF);
        // Register numbers 0 to 4 would read as the delay, bank and escape codes, so 0x04 goes
        // before them.
        if (reg <= 0x04) {
            data.push_back(0x04);
        }
        data.insert(data.end(), {reg, event.value});
    }
    std::vector<uint8_t> file = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(file, major);
    put16(file, minor);
    // Here the length in milliseconds precedes the data size; version 2 stores its pair count
    // first and the length second.
    append32(file, givenLengthMs ? lengthMs : static_cast<uint32_t>(ms_));
    append32(file, static_cast<uint32_t>(data.size()));
    if (oneByteHardwareType) {
        file.push_back(hardwareType);
    } else {
        append32(file, hardwareType);
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<uint8_t> Dro::buildVersion2() const {
    // Lists each low register byte once, in order of first use. Both banks share an entry, since
    // the bank travels in bit 7 of the code. The map may hold at most 126 entries, so that the two
    // delay codes also stay below 0x80.
    std::vector<uint8_t> codeMap;
    for (const Event& event : events_) {
        const auto reg = static_cast<uint8_t>(event.reg & 0xFF);
        if (!event.isDelay && std::find(codeMap.begin(), codeMap.end(), reg) == codeMap.end()) {
            codeMap.push_back(reg);
        }
    }
    // The delay codes follow the map's codes, as DOSBox places them.
    const auto shortDelay = static_cast<uint8_t>(codeMap.size());
    const auto longDelay = static_cast<uint8_t>(codeMap.size() + 1);
    std::vector<uint8_t> pairs;
    for (const Event& event : events_) {
        if (event.isDelay) {
            uint32_t left = event.ms;
            // Long delays count units of 256 ms and the short code takes the rest: 1000 ms becomes
            // a long value of 2, for 768 ms, and a short value of 231, for 232 ms.
            while (left >= 256) {
                const uint32_t units = std::min<uint32_t>(left / 256, 256);
                pairs.insert(pairs.end(), {longDelay, static_cast<uint8_t>(units - 1)});
                left -= units * 256;
            }
            if (left > 0) {
                pairs.insert(pairs.end(), {shortDelay, static_cast<uint8_t>(left - 1)});
            }
            continue;
        }
        const auto reg = static_cast<uint8_t>(event.reg & 0xFF);
        const auto index =
            static_cast<uint8_t>(std::find(codeMap.begin(), codeMap.end(), reg) - codeMap.begin());
        // The first loop put every written register into the map, so the search always finds it.
        // With 0x20 as the map's first entry, register 0x120 gets the code 0x80.
        pairs.insert(
            pairs.end(),
            {static_cast<uint8_t>(index | ((event.reg & 0x100) != 0 ? 0x80 : 0)), event.value});
    }
    std::vector<uint8_t> file = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    put16(file, major);
    put16(file, minor);
    append32(file, static_cast<uint32_t>(pairs.size() / 2));
    append32(file, givenLengthMs ? lengthMs : static_cast<uint32_t>(ms_));
    // The delay codes and the map's size come before the map, so a reader knows where the map ends
    // and the pairs begin.
    file.insert(file.end(),
                {hardwareType, 0, 0, shortDelay, longDelay, static_cast<uint8_t>(codeMap.size())});
    file.insert(file.end(), codeMap.begin(), codeMap.end());
    file.insert(file.end(), pairs.begin(), pairs.end());
    return file;
}

// Gives the writes for one note, with bank combined into each register: 0x100 turns 0x20 into
// 0x120. The 0xB0 write must stay last, because its value has the key-on bit 0x20 set and starts
// the note once the operators and the low frequency bits are in place.
std::vector<std::pair<uint16_t, uint8_t>> noteWrites(uint16_t bank) {
    const std::vector<std::pair<uint16_t, uint8_t>> plain = {
        {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0},
        {0x80, 0x77}, {0x83, 0x77}, {0xA0, 0x98}, {0xC0, 0x31}, {0xB0, 0x31}};
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const auto& write : plain) {
        writes.emplace_back(static_cast<uint16_t>(bank | write.first), write.second);
    }
    return writes;
}

}  // namespace log_builder
