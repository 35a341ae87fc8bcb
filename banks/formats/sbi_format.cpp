// SBI: one 2-op instrument with a 32-byte name, in 52 bytes.
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t nameAt = 0x04;
constexpr size_t nameBytes = 32;
constexpr size_t recordAt = 0x24;
constexpr size_t paddingAt = 0x2F;  // the byte after the 0xC0 image
constexpr size_t fullSize = 0x34;
constexpr uint8_t usualMark = 0x1A;
constexpr uint8_t otherMark = 0x1D;  // written by one plug-in

}  // namespace

Refusal readSbi(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size < 4 || data[0] != 'S' || data[1] != 'B' || data[2] != 'I' ||
        (data[3] != usualMark && data[3] != otherMark)) {
        return Refusal::at(0, "no SBI signature");
    }
    // Files are met a few bytes short of their padding, or without it: that much is accepted.
    if (size < paddingAt) {
        return Refusal::at(size, "cut short: an SBI instrument takes at least " +
                                     std::to_string(paddingAt) + " bytes, this has " +
                                     std::to_string(size));
    }
    if (size > fullSize) {
        return Refusal::at(fullSize, std::to_string(size - fullSize) +
                                         " bytes past the end of the instrument (52 bytes)");
    }
    if (data[3] == otherMark) {
        read.notes.push_back("signature SBI with 0x1D in place of 0x1A");
    }
    if (size < fullSize) {
        read.notes.push_back(std::to_string(size) + " bytes: " + std::to_string(fullSize - size) +
                             " padding bytes missing");
    }
    BankEntry entry;
    entry.name = readText(data + nameAt, nameBytes);
    entry.patch.first = readInterleaved(data + recordAt);
    reportTimbreExtras(data + paddingAt, size - paddingAt, entry.dropped);
    read.entries.push_back(std::move(entry));
    return Refusal();
}

Refusal writeSbi(std::vector<BankEntry>& entries, Bytes& bytes) {
    bytes.assign(fullSize, 0);
    bytes[0] = 'S';
    bytes[1] = 'B';
    bytes[2] = 'I';
    bytes[3] = usualMark;
    BankEntry& entry = entries.front();
    writeName(entry, bytes.data() + nameAt, nameBytes);
    writeInterleaved(onlyVoice(entry), bytes.data() + recordAt);
    return Refusal();
}

}  // namespace banks
