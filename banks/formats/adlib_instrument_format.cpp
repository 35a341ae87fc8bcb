// AdLib INS: one unnamed instrument as 16-bit words: a leading word, the modulator's and the
// carrier's 13 parameters, their waveforms and 22 reserved bytes; 80 bytes, 54 in early files
// (no waveforms), 28 in some drum patches (no carrier). An older description puts a 20-byte name
// where the waveforms are; such files are told by their words and read so.
#include "banks/formats/adlib_parameters.h"
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t fullBytes = 80;
constexpr size_t earlyBytes = 54;
constexpr size_t carrierlessBytes = 28;
// Thirteen words take 26 bytes, so the modulator ends at 0x1C, where the 28-byte files stop, and
// the carrier at 0x36, where the 54-byte files stop.
constexpr size_t modulatorAt = 0x02;
constexpr size_t carrierAt = 0x1C;
constexpr size_t wavesAt = 0x36;
constexpr size_t reservedAt = 0x3A;
constexpr size_t markAt = 0x4E;  // usually 1 or 0
constexpr size_t olderNameBytes = 20;
// The older name fills bytes 54 to 73, which puts its two waveform words at 74 to 77, inside what
// is otherwise the reserved area.
constexpr size_t olderWavesAt = 0x4A;

// Looks only as far as the first zero, so bytes after the name's end do not matter; an empty name
// does not count as text.
bool printableText(const uint8_t* p, size_t size) {
    size_t visible = 0;
    for (; visible < size && p[visible] != 0; ++visible) {
        if (p[visible] < 0x20 || p[visible] > 0x7E) {
            return false;
        }
    }
    return visible > 0;
}

// Needs all 80 bytes. Letters make large words, "Pi" being 0x6950, so both words where waveforms
// normally sit must exceed 7 while the words at 0x4A look like waveforms. The name must therefore
// reach into the second word to be recognised.
bool olderLayout(const uint8_t* data) {
    return readLe16(data + wavesAt) > 7 && readLe16(data + wavesAt + 2) > 7 &&
           readLe16(data + olderWavesAt) <= 3 && readLe16(data + olderWavesAt + 2) <= 3 &&
           printableText(data + wavesAt, olderNameBytes);
}

}  // namespace

Refusal readAdlibInstrument(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size > fullBytes) {
        return Refusal::at(fullBytes, std::to_string(size - fullBytes) +
                                          " bytes past the end of the instrument (80 bytes)");
    }
    if (size != fullBytes && size != earlyBytes && size != carrierlessBytes) {
        return Refusal::at(size,
                           "cut short: an AdLib instrument has 80 bytes (54 in early "
                           "files, 28 without a carrier), this has " +
                               std::to_string(size));
    }
    BankEntry entry;
    // Detection by layout asks for a zero first word, so another value arrives here only when the
    // format was chosen by name or by the caller.
    if (readLe16(data) != 0) {
        entry.dropped.push_back("first word=" + std::to_string(readLe16(data)));
    }
    // Stays all zero for a 28-byte file, which ends before the carrier's words.
    AdlibParameters carrier{};
    if (size >= earlyBytes) {
        carrier = wordParametersAt(data + carrierAt);
    } else {
        read.notes.push_back("no carrier block (28 bytes): the carrier is all zero");
    }
    unsigned modulatorWave = 0;
    unsigned carrierWave = 0;
    // Files of 54 and 28 bytes have nothing at the waveform offsets, so both waveforms keep the
    // value 0.
    if (size == earlyBytes) {
        read.notes.push_back("early layout without waveforms (54 bytes)");
    } else if (size == fullBytes && olderLayout(data)) {
        read.notes.push_back("older layout, with a name where the waveforms are");
        entry.name = readText(data + wavesAt, olderNameBytes);
        modulatorWave = readLe16(data + olderWavesAt);
        carrierWave = readLe16(data + olderWavesAt + 2);
    } else if (size == fullBytes) {
        modulatorWave = readLe16(data + wavesAt);
        carrierWave = readLe16(data + wavesAt + 2);
        for (size_t i = reservedAt; i < fullBytes; ++i) {
            // A 1 at the mark is normal and is what writeAdlibInstrument sets, so it is not
            // reported as lost.
            if (data[i] != 0 && !(i == markAt && data[i] == 1)) {
                entry.dropped.push_back("reserved byte " + std::to_string(i) + "=" +
                                        hexByte(data[i]));
            }
        }
    }
    entry.patch.first = voiceOfParameters(wordParametersAt(data + modulatorAt), carrier,
                                          modulatorWave, carrierWave);
    read.entries.push_back(std::move(entry));
    return Refusal();
}

// Writes the 80-byte layout whatever size was read. It takes the first entry without looking,
// relying on writeBank having refused an empty list.
Refusal writeAdlibInstrument(std::vector<BankEntry>& entries, Bytes& bytes) {
    bytes.assign(fullBytes, 0);
    BankEntry& entry = entries.front();
    AdlibParameters modulator{};
    AdlibParameters carrier{};
    unsigned modulatorWave = 0;
    unsigned carrierWave = 0;
    parametersOfVoice(onlyVoice(entry), modulator, carrier, modulatorWave, carrierWave,
                      entry.dropped);
    putWordParameters(modulator, bytes.data() + modulatorAt);
    putWordParameters(carrier, bytes.data() + carrierAt);
    writeLe16(bytes.data() + wavesAt, static_cast<uint16_t>(modulatorWave));
    writeLe16(bytes.data() + wavesAt + 2, static_cast<uint16_t>(carrierWave));
    bytes[markAt] = 1;
    if (!entry.name.empty()) {
        entry.dropped.push_back("name (an AdLib instrument is named by its file)");
    }
    return Refusal();
}

}  // namespace banks
