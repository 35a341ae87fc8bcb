// Bank files made byte by byte from the formats' documented layouts, independently of fmtune's
// own readers and writers, so that a fault in one cannot hide behind the other. Each writer
// takes an instrument as register images and puts every byte where the layout says.
#ifndef FMTUNE_TESTS_BANKS_BANK_FIXTURES_H
#define FMTUNE_TESTS_BANKS_BANK_FIXTURES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bank_fixtures {

using Bytes = std::vector<uint8_t>;
using Image = std::array<uint8_t, 5>;  // 0x20, 0x40, 0x60, 0x80, 0xE0

struct Voice {
    Image modulator{};
    Image carrier{};
    uint8_t channel = 0;  // 0xC0: feedback bits 3..1, connection bit 0
};

// A distinct, plausible voice for each seed; `opl2` keeps waveforms to 0..3 and every field to
// what the AdLib parameter layouts hold.
Voice sampleVoice(unsigned seed, bool opl2);

// The instrument of the worked examples: modulator 01 4F F1 53 00, carrier 31 80 D2 74 01, 0xC0 06.
Voice pianoVoice();

Bytes sbi(const std::string& name, const Voice& voice, size_t size = 52, uint8_t mark = 0x1A,
          const std::array<uint8_t, 5>& padding = {});

struct IbkRecord {
    std::string name;
    Voice voice;
    std::array<uint8_t, 5> extras{};  // bytes 11..15: percussion voice, transpose, drum pitch
};
// Records from 0; the rest of the 128 all zero and nameless.
Bytes ibk(const std::vector<IbkRecord>& records);

struct AdlibInstrument {
    std::string name;
    Voice voice;
    uint8_t mode = 0;
    uint8_t voiceNumber = 0;
    uint8_t flag = 1;  // HMI: a drum's note
};
// Data records in the order given, the name list sorted by lower-cased name. `version` 1 for
// AdLib's, 0 for HMI's.
Bytes adlibBank(const std::vector<AdlibInstrument>& instruments, uint8_t version = 1);
// 80 bytes, 54 (no waveforms) or 28 (no carrier).
Bytes adlibIns(const Voice& voice, size_t size = 80);
Bytes adlibTimbres(const std::vector<std::string>& names, const std::vector<Voice>& voices);

struct Op2Record {
    std::string name;
    Voice one;
    Voice two;
    uint16_t flags = 0;  // 0x0004 double voice, 0x0001 fixed pitch
    uint8_t fineTune = 128;
    uint8_t note = 0;
    int16_t noteOffset = 0;
    int16_t secondNoteOffset = 0;
    bool used = true;
};
// 175 records from 0; those not given, and those not used, empty (fine tune 128).
Bytes op2(const std::vector<Op2Record>& records);

struct TmbRecord {
    size_t index = 0;  // 0..255
    Voice voice;
    int8_t note = 0;
    int8_t velocity = 0;
};
Bytes tmb(const std::vector<TmbRecord>& records);

struct WoplEntry {
    std::string name;
    Voice one;  // voice 1, or operators 1+2 (channel n)
    Voice two;  // voice 2, or operators 3+4 (channel n+3)
    uint8_t flags = 0;
    int16_t noteOffset = 0;
    int16_t secondNoteOffset = 0;
    int8_t velocity = 0;
    int8_t detune = 0;
    uint8_t drumKey = 0;
    uint16_t onMilliseconds = 0;  // version 3
    bool used = true;
};
// Banks of 128 entries, melodic then percussion; entries not given are empty. Version 2 and 3
// name each bank b with LSB b % 128 and MSB b / 128.
Bytes wopl(uint16_t version, const std::vector<std::vector<WoplEntry>>& melodic,
           const std::vector<std::vector<WoplEntry>>& percussion, uint8_t globalFlags = 0,
           uint8_t volumeModel = 0);
Bytes opli(const WoplEntry& entry, bool percussion = false, uint16_t version = 2);

struct AilTimbre {
    uint8_t program = 0;
    uint8_t bank = 0;
    Voice one;  // channel n
    Voice two;  // 4-op: channel n+3, of which only the connection bit is stored
    bool fourOp = false;
    int8_t transpose = 0;
};
// The index in the order given, the timbres after it in the same order.
Bytes ail(const std::vector<AilTimbre>& timbres);

}  // namespace bank_fixtures

#endif
