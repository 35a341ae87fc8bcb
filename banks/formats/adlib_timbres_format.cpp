// The AdLib timbre bank (.tim, .snd): a count, the offset of the data, 9-byte names, then per
// timbre the modulator's and the carrier's 13 parameters and their waveforms as 16-bit words.
#include <algorithm>

#include "banks/formats/adlib_parameters.h"
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t headerBytes = 6;
constexpr size_t countAt = 2;
constexpr size_t dataOffsetAt = 4;
constexpr size_t nameBytes = 9;
// Two operators of 13 words take 26 bytes each and the two waveform words 4 more: 26 + 26 + 4 =
// 56.
constexpr size_t timbreBytes = 56;
constexpr size_t carrierAt = 26;  // in a timbre
constexpr size_t wavesAt = 52;

}  // namespace

// The header and both table ends are checked before a name or timbre is read, so the loop below
// needs no bounds checks of its own. Each entry takes its position in the bank as its slot number.
Refusal readAdlibTimbres(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size < headerBytes) {
        return Refusal::at(size, "cut short: a timbre bank's header takes 6 bytes");
    }
    if (data[0] != 1 || data[1] != 0) {
        return Refusal::at(0, "version " + std::to_string(data[0]) + "." + std::to_string(data[1]) +
                                  ", where timbre banks are 1.0");
    }
    const size_t count = readLe16(data + countAt);
    const size_t definitions = readLe16(data + dataOffsetAt);
    // Both ends come from the 16-bit count, so neither can overflow size_t. Two timbres give names
    // ending at 6 + 18 = 24 and, when the data follows at once, timbres ending at 24 + 112 = 136.
    const size_t namesEnd = headerBytes + nameBytes * count;
    const size_t dataEnd = definitions + timbreBytes * count;
    if (definitions < headerBytes) {
        return Refusal::at(dataOffsetAt, "the timbres start at byte " +
                                             std::to_string(definitions) + ", inside the header");
    }
    if (namesEnd > size || dataEnd > size) {
        return Refusal::at(size, "cut short: " + std::to_string(count) + " timbres end at byte " +
                                     std::to_string(std::max(namesEnd, dataEnd)) +
                                     ", the file at " + std::to_string(size));
    }
    // The stored offset decides which table lies last, so trailing bytes are counted from the
    // later of the two ends.
    const size_t end = std::max(namesEnd, dataEnd);
    if (size > end) {
        return Refusal::at(end, std::to_string(size - end) + " bytes past the end of the bank");
    }
    // Noted rather than refused, because the loop finds the timbres through the stored offset and
    // not through the end of the names.
    if (definitions != namesEnd) {
        read.notes.push_back("timbres at byte " + std::to_string(definitions) +
                             ", not right after the names");
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* timbre = data + definitions + timbreBytes * i;
        BankEntry entry;
        entry.slot.number = static_cast<uint16_t>(i);
        entry.name = readText(data + headerBytes + nameBytes * i, nameBytes);
        entry.patch.first =
            voiceOfParameters(wordParametersAt(timbre), wordParametersAt(timbre + carrierAt),
                              readLe16(timbre + wavesAt), readLe16(timbre + wavesAt + 2));
        read.entries.push_back(std::move(entry));
    }
    return Refusal();
}

// Entries go out in list order, without looking at their slots, and the timbres start right after
// the names, which is the position the reader takes without a note.
Refusal writeAdlibTimbres(std::vector<BankEntry>& entries, Bytes& bytes) {
    const size_t count = entries.size();
    const size_t definitions = headerBytes + nameBytes * count;
    bytes.assign(definitions + timbreBytes * count, 0);
    // Byte 1 keeps its 0 from the fill above, which makes the version the 1.0 that the reader
    // demands.
    bytes[0] = 1;
    writeLe16(bytes.data() + countAt, static_cast<uint16_t>(count));
    writeLe16(bytes.data() + dataOffsetAt, static_cast<uint16_t>(definitions));
    for (size_t i = 0; i < count; ++i) {
        // The field's last byte is always 0, so a name of ten characters keeps its first eight and
        // the cut is added to the entry's dropped list.
        writeName(entries[i], bytes.data() + headerBytes + nameBytes * i, nameBytes);
        uint8_t* timbre = bytes.data() + definitions + timbreBytes * i;
        AdlibParameters modulator{};
        AdlibParameters carrier{};
        unsigned modulatorWave = 0;
        unsigned carrierWave = 0;
        parametersOfVoice(onlyVoice(entries[i]), modulator, carrier, modulatorWave, carrierWave,
                          entries[i].dropped);
        putWordParameters(modulator, timbre);
        putWordParameters(carrier, timbre + carrierAt);
        writeLe16(timbre + wavesAt, static_cast<uint16_t>(modulatorWave));
        writeLe16(timbre + wavesAt + 2, static_cast<uint16_t>(carrierWave));
    }
    return Refusal();
}

}  // namespace banks
