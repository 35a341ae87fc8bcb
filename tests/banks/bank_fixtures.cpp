/*
 * Builds whole bank files in memory, one function for each format. Each one works out the file's
 * full size, takes a zero-filled buffer of that size and writes fields at fixed offsets, so
 * whatever is not written stays zero. The small helpers at the top write bytes, text and 16- or
 * 32-bit numbers in either byte order, and the voice helpers turn the register images of a `Voice`
 * into the order a format wants. They write over bytes that are already there and never grow the
 * buffer, so sizes have to be settled first.
 */
#include "tests/banks/bank_fixtures.h"

#include <algorithm>
#include <cstring>

namespace bank_fixtures {

namespace {

void put(Bytes& bytes, size_t at, std::initializer_list<uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}
// Copies the characters alone: the terminating zero or padding is whatever the zero-filled buffer
// already holds. The text must fit its field, because a longer one would run into the next.
void putText(Bytes& bytes, size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size());
}
void le16(Bytes& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void be16(Bytes& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value & 0xFF);
}
void le32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// SBI 0x24..0x2E, IBK and TMB 0..10: mod 20, car 20, mod 40, car 40, ..., mod E0, car E0, C0.
void putInterleaved(Bytes& bytes, size_t at, const Voice& v) {
    for (size_t g = 0; g < 5; ++g) {
        bytes[at + 2 * g] = v.modulator[g];
        bytes[at + 2 * g + 1] = v.carrier[g];
    }
    bytes[at + 10] = v.channel;
}

// The 13 AdLib parameters of an operator, in the documented order: ksl, multiple, feedback,
// attack, sustain, eg, decay, release, totalLevel, am, vib, ksr, con.
std::array<unsigned, 13> adlibParameters(const Image& op, const Voice& v, bool modulator) {
    // The packed registers are split into one number per parameter. For the modulator 01 4F F1 53
    // with 0xC0 = 06: 4F gives ksl 1 and level 0F, 01 gives multiple 1, 06 gives feedback 3, F1
    // gives attack 0F and decay 1, 53 gives sustain 5 and release 3, and the clear connection bit
    // gives con 1. The waveform is not among the 13, so callers write it themselves.
    return {static_cast<unsigned>(op[1] >> 6), static_cast<unsigned>(op[0] & 15),
            modulator ? static_cast<unsigned>((v.channel >> 1) & 7) : 0u,
            static_cast<unsigned>(op[2] >> 4), static_cast<unsigned>(op[3] >> 4),
            static_cast<unsigned>((op[0] >> 5) & 1), static_cast<unsigned>(op[2] & 15),
            static_cast<unsigned>(op[3] & 15), static_cast<unsigned>(op[1] & 63),
            static_cast<unsigned>(op[0] >> 7), static_cast<unsigned>((op[0] >> 6) & 1),
            static_cast<unsigned>((op[0] >> 4) & 1),
            // con = 1 is FM (connection bit 0); the carrier's is not used.
            modulator ? ((v.channel & 1) == 0 ? 1u : 0u) : 0u};
}

// OP2 voice: mod 20, 60, 80, E0, key scale, level, C0, car 20, 60, 80, E0, key scale, level,
// unused, note offset.
void putOp2Voice(Bytes& bytes, size_t at, const Voice& v, int16_t noteOffset) {
    // Register 0x40 is split over two bytes here: 4F becomes key scale 40 and level 0F.
    const auto op = [&](size_t p, const Image& image) {
        put(bytes, p,
            {image[0], image[2], image[3], image[4], static_cast<uint8_t>(image[1] & 0xC0),
             static_cast<uint8_t>(image[1] & 0x3F)});
    };
    op(at, v.modulator);
    bytes[at + 6] = v.channel;
    // The carrier's six bytes end at at + 12; at + 13 is the unused one and stays zero.
    op(at + 7, v.carrier);
    // The cast keeps the two's complement bits, so -12 is stored as F4 FF.
    le16(bytes, at + 14, static_cast<uint16_t>(noteOffset));
}

// WOPL entry: name, note offsets, velocity, detune, drum key, flags, two C0 images, then the
// operator blocks carrier 1, modulator 1, carrier 2, modulator 2 (20 40 60 80 E0 each).
void putWoplEntry(Bytes& bytes, size_t at, const WoplEntry& e, bool v3) {
    putText(bytes, at, e.name);
    // The numbers inside an entry are big-endian, unlike the file's version number, which `wopl`
    // and `opli` write with `le16`.
    be16(bytes, at + 0x20, static_cast<uint16_t>(e.noteOffset));
    be16(bytes, at + 0x22, static_cast<uint16_t>(e.secondNoteOffset));
    bytes[at + 0x24] = static_cast<uint8_t>(e.velocity);
    bytes[at + 0x25] = static_cast<uint8_t>(e.detune);
    bytes[at + 0x26] = e.drumKey;
    bytes[at + 0x27] = e.flags;
    bytes[at + 0x28] = e.one.channel;
    bytes[at + 0x29] = e.two.channel;
    const Image* blocks[4] = {&e.one.carrier, &e.one.modulator, &e.two.carrier, &e.two.modulator};
    // Four blocks of five bytes run from 0x2A up to 0x3E, which is exactly where a 62-byte entry
    // ends.
    for (size_t b = 0; b < 4; ++b) {
        std::copy(blocks[b]->begin(), blocks[b]->end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 0x2A + 5 * b));
    }
    // Only the 66-byte entry has room for this; in a shorter one the two bytes would land on the
    // name of the next entry.
    if (v3) {
        be16(bytes, at + 0x3E, e.onMilliseconds);
    }
}

}  // namespace

// A small linear congruential generator started from the seed, so a test can call this again with
// the same arguments and get the voice it stored. `opl2` changes only the mask on the waveforms
// and not the number of draws, so both settings give otherwise equal voices for a seed.
Voice sampleVoice(unsigned seed, bool opl2) {
    uint32_t state = seed * 2654435761u + 12345u;
    const auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        return static_cast<uint8_t>(state >> 24);
    };
    Voice v;
    for (Image* op : {&v.modulator, &v.carrier}) {
        for (uint8_t& byte : *op) {
            byte = next();
        }
        (*op)[4] = static_cast<uint8_t>((*op)[4] & (opl2 ? 3 : 7));
    }
    v.channel = static_cast<uint8_t>(next() & 0x0F);
    return v;
}

Voice pianoVoice() {
    return {{0x01, 0x4F, 0xF1, 0x53, 0x00}, {0x31, 0x80, 0xD2, 0x74, 0x01}, 0x06};
}

// The file is always built at its full 52 bytes and then resized, so a smaller `size` cuts the end
// off and a larger one adds zeros. The padding fills 0x2F to 0x33: size 51 loses one byte of it,
// and 47 loses all five but keeps the voice whole.
Bytes sbi(const std::string& name, const Voice& voice, size_t size, uint8_t mark,
          const std::array<uint8_t, 5>& padding) {
    Bytes bytes(52, 0);
    put(bytes, 0, {'S', 'B', 'I', mark});
    putText(bytes, 0x04, name);
    putInterleaved(bytes, 0x24, voice);
    std::copy(padding.begin(), padding.end(), bytes.begin() + 0x2F);
    bytes.resize(size);
    return bytes;
}

Bytes ibk(const std::vector<IbkRecord>& records) {
    // 4 bytes of signature, 128 records of 16 bytes and 128 names of 9 bytes: 4 + 2048 + 1152 =
    // 3204. The names therefore start at 0x804.
    Bytes bytes(3204, 0);
    put(bytes, 0, {'I', 'B', 'K', 0x1A});
    for (size_t i = 0; i < records.size(); ++i) {
        putInterleaved(bytes, 0x004 + 16 * i, records[i].voice);
        std::copy(records[i].extras.begin(), records[i].extras.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(0x004 + 16 * i + 11));
        putText(bytes, 0x804 + 9 * i, records[i].name);
    }
    return bytes;
}

Bytes adlibBank(const std::vector<AdlibInstrument>& instruments, uint8_t version) {
    const size_t n = instruments.size();
    // The data follows a 28-byte header and a name list of 12 bytes an instrument. Each data
    // record has 30 bytes: mode, voice number, two sets of 13 parameters and two waveforms.
    const size_t dataAt = 28 + 12 * n;
    Bytes bytes(dataAt + 30 * n, 0);
    bytes[0] = version;
    bytes[1] = 0;
    putText(bytes, 2, "ADLIB-");
    le16(bytes, 0x08, static_cast<uint16_t>(n));
    le16(bytes, 0x0A, static_cast<uint16_t>(n));
    le32(bytes, 0x0C, 28);
    le32(bytes, 0x10, static_cast<uint32_t>(dataAt));
    // `order` sorts positions and leaves the instruments where they are, because the two lists are
    // ordered differently. For "b", "A" the name list reads A, b with indexes 1, 0, while the data
    // stays b, A. The stable sort keeps equal names in the order given.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    const auto lowered = [&](size_t i) {
        std::string name = instruments[i].name;
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lowered(a) < lowered(b); });
    for (size_t k = 0; k < n; ++k) {
        const AdlibInstrument& in = instruments[order[k]];
        le16(bytes, 28 + 12 * k, static_cast<uint16_t>(order[k]));
        bytes[28 + 12 * k + 2] = in.flag;
        putText(bytes, 28 + 12 * k + 3, in.name);
    }
    for (size_t i = 0; i < n; ++i) {
        const AdlibInstrument& in = instruments[i];
        const size_t at = dataAt + 30 * i;
        bytes[at] = in.mode;
        bytes[at + 1] = in.voiceNumber;
        const auto mod = adlibParameters(in.voice.modulator, in.voice, true);
        const auto car = adlibParameters(in.voice.carrier, in.voice, false);
        for (size_t p = 0; p < 13; ++p) {
            bytes[at + 2 + p] = static_cast<uint8_t>(mod[p]);
            bytes[at + 15 + p] = static_cast<uint8_t>(car[p]);
        }
        bytes[at + 28] = in.voice.modulator[4];
        bytes[at + 29] = in.voice.carrier[4];
    }
    return bytes;
}

Bytes adlibIns(const Voice& voice, size_t size) {
    Bytes bytes(80, 0);
    const auto mod = adlibParameters(voice.modulator, voice, true);
    const auto car = adlibParameters(voice.carrier, voice, false);
    for (size_t p = 0; p < 13; ++p) {
        // Every parameter takes a 16-bit word here, so 13 of them fill 26 bytes: modulator from
        // 0x02, carrier from 0x1C, waveforms from 0x36.
        le16(bytes, 0x02 + 2 * p, mod[p]);
        le16(bytes, 0x1C + 2 * p, car[p]);
    }
    le16(bytes, 0x36, voice.modulator[4]);
    le16(bytes, 0x38, voice.carrier[4]);
    bytes[0x4E] = 0x01;  // as the worked example has it
    // The short variants are plain cuts: 54 is 0x36, just before the waveforms, and 28 is 0x1C,
    // just before the carrier.
    bytes.resize(size);
    return bytes;
}

// `names` and `voices` run in parallel and the count is taken from `voices`, so there must be a
// name for each voice. A definition is 28 words: 13 for each operator and two waveforms.
Bytes adlibTimbres(const std::vector<std::string>& names, const std::vector<Voice>& voices) {
    const size_t n = voices.size();
    const size_t definitions = 6 + 9 * n;
    Bytes bytes(definitions + 56 * n, 0);
    bytes[0] = 1;
    bytes[1] = 0;
    le16(bytes, 2, static_cast<uint16_t>(n));
    le16(bytes, 4, static_cast<uint16_t>(definitions));
    for (size_t i = 0; i < n; ++i) {
        putText(bytes, 6 + 9 * i, names[i]);
        const size_t at = definitions + 56 * i;
        const auto mod = adlibParameters(voices[i].modulator, voices[i], true);
        const auto car = adlibParameters(voices[i].carrier, voices[i], false);
        for (size_t p = 0; p < 13; ++p) {
            le16(bytes, at + 2 * p, mod[p]);
            le16(bytes, at + 26 + 2 * p, car[p]);
        }
        le16(bytes, at + 52, voices[i].modulator[4]);
        le16(bytes, at + 54, voices[i].carrier[4]);
    }
    return bytes;
}

Bytes op2(const std::vector<Op2Record>& records) {
    // 8 bytes of signature, 175 records of 36 bytes and 175 names of 32: 8 + 6300 + 5600 = 11908,
    // with the names from 0x18A4.
    Bytes bytes(11908, 0);
    putText(bytes, 0, "#OPL_II#");
    for (size_t i = 0; i < 175; ++i) {
        const size_t at = 8 + 36 * i;
        // Written before the skip below, so that empty records too hold the neutral fine tune.
        bytes[at + 2] = 128;
        if (i >= records.size() || !records[i].used) {
            continue;
        }
        const Op2Record& r = records[i];
        le16(bytes, at, r.flags);
        bytes[at + 2] = r.fineTune;
        bytes[at + 3] = r.note;
        putOp2Voice(bytes, at + 4, r.one, r.noteOffset);
        // Without the double-voice flag the second voice's 16 bytes stay zero, even if `two` is
        // filled in.
        if ((r.flags & 0x0004) != 0) {
            putOp2Voice(bytes, at + 20, r.two, r.secondNoteOffset);
        }
        putText(bytes, 0x18A4 + 32 * i, r.name);
    }
    return bytes;
}

Bytes tmb(const std::vector<TmbRecord>& records) {
    // 256 records of 13 bytes, with no header. Each is placed by its own index, so they may come
    // in any order, and a repeated index overwrites the earlier record.
    Bytes bytes(3328, 0);
    for (const TmbRecord& r : records) {
        putInterleaved(bytes, 13 * r.index, r.voice);
        bytes[13 * r.index + 11] = static_cast<uint8_t>(r.note);
        bytes[13 * r.index + 12] = static_cast<uint8_t>(r.velocity);
    }
    return bytes;
}

Bytes wopl(uint16_t version, const std::vector<std::vector<WoplEntry>>& melodic,
           const std::vector<std::vector<WoplEntry>>& percussion, uint8_t globalFlags,
           uint8_t volumeModel) {
    const size_t banks = melodic.size() + percussion.size();
    const size_t entry = version >= 3 ? 66 : 62;
    // Version 1 has no table of banks, so its entries follow the 19-byte header directly; from
    // version 2 on each bank adds 34 bytes, a 32-byte name and its two number bytes.
    const size_t entriesAt = 19 + (version >= 2 ? 34 * banks : 0);
    Bytes bytes(entriesAt + entry * 128 * banks, 0);
    putText(bytes, 0, "WOPL3-BANK");
    le16(bytes, 0x0B, version);
    be16(bytes, 0x0D, static_cast<uint16_t>(melodic.size()));
    be16(bytes, 0x0F, static_cast<uint16_t>(percussion.size()));
    bytes[0x11] = globalFlags;
    bytes[0x12] = volumeModel;
    for (size_t b = 0; b < banks; ++b) {
        const bool drums = b >= melodic.size();
        // Numbering starts again at 0 for the percussion banks. Bank 130 of either kind gets LSB 2
        // and MSB 1.
        const size_t number = drums ? b - melodic.size() : b;
        if (version >= 2) {
            bytes[19 + 34 * b + 32] = static_cast<uint8_t>(number % 128);
            bytes[19 + 34 * b + 33] = static_cast<uint8_t>(number / 128);
        }
        const auto& entries = drums ? percussion[number] : melodic[number];
        // Entries past the 128th are ignored, since the next bank's begin there.
        for (size_t i = 0; i < entries.size() && i < 128; ++i) {
            if (entries[i].used) {
                putWoplEntry(bytes, entriesAt + entry * (128 * b + i), entries[i], version >= 3);
            }
        }
    }
    return bytes;
}

Bytes opli(const WoplEntry& entry, bool percussion, uint16_t version) {
    Bytes bytes(76, 0);
    putText(bytes, 0, "WOPL3-INST");
    le16(bytes, 0x0B, version);
    bytes[0x0D] = percussion ? 1 : 0;
    // An entry is written in its 62-byte form whatever `version` says, which with the 14-byte
    // header makes the 76 bytes.
    putWoplEntry(bytes, 0x0E, entry, false);
    return bytes;
}

Bytes ail(const std::vector<AilTimbre>& timbres) {
    // The index has one slot more than there are timbres, for the end mark. Offsets are from the
    // start of the file, so the first timbre's is 12 when there is only one.
    size_t at = 6 * (timbres.size() + 1);
    size_t total = at;
    for (const AilTimbre& t : timbres) {
        total += t.fourOp ? 25 : 14;
    }
    Bytes bytes(total, 0);
    for (size_t i = 0; i < timbres.size(); ++i) {
        const AilTimbre& t = timbres[i];
        bytes[6 * i] = t.program;
        bytes[6 * i + 1] = t.bank;
        le32(bytes, 6 * i + 2, static_cast<uint32_t>(at));
        // The length counts its own two bytes: 2 + 1 transpose + 5 + 1 + 5 = 14, and 11 more for
        // four operators.
        le16(bytes, at, t.fourOp ? 25 : 14);
        bytes[at + 2] = static_cast<uint8_t>(t.transpose);
        std::copy(t.one.modulator.begin(), t.one.modulator.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 3));
        // Bit 7 carries the second pair's connection: channel bytes 06 and 01 are stored as 86.
        bytes[at + 8] =
            t.fourOp ? static_cast<uint8_t>((t.one.channel & 0x7F) | (t.two.channel & 1) << 7)
                     : t.one.channel;
        std::copy(t.one.carrier.begin(), t.one.carrier.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 9));
        if (t.fourOp) {
            std::copy(t.two.modulator.begin(), t.two.modulator.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 14));
            std::copy(t.two.carrier.begin(), t.two.carrier.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 20));
        }
        at += t.fourOp ? 25 : 14;
    }
    // Two FF bytes in the program and bank places end the index.
    bytes[6 * timbres.size()] = 0xFF;
    bytes[6 * timbres.size() + 1] = 0xFF;
    return bytes;
}

}  // namespace bank_fixtures
