// WOPL banks and OPLI instruments: 62-byte instrument entries (66 in WOPL version 3) with 2-op,
// 4-op and pseudo-4-op voices, carriers stored before modulators, in banks of 128 melodic
// programs or drum keys. The version is little-endian, every other word big-endian.
#include <algorithm>

#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t headerBytes = 0x13;
constexpr size_t versionAt = 0x0B;
constexpr size_t melodicBanksAt = 0x0D;
constexpr size_t percussionBanksAt = 0x0F;
constexpr size_t globalFlagsAt = 0x11;
constexpr size_t volumeModelAt = 0x12;
constexpr size_t bankInfoBytes = 34;  // a name of 32 bytes, the bank's LSB and MSB
constexpr size_t bankSize = 128;
constexpr uint16_t newestVersion = 3;
constexpr uint16_t writtenVersion = 2;
constexpr size_t namedBanksSaid = 4;

// An entry.
constexpr size_t nameBytes = 32;
constexpr size_t noteOffsetAt = 0x20;
constexpr size_t secondNoteOffsetAt = 0x22;
constexpr size_t velocityAt = 0x24;
constexpr size_t detuneAt = 0x25;
constexpr size_t drumKeyAt = 0x26;
constexpr size_t flagsAt = 0x27;
constexpr size_t channelAt = 0x28;  // voice 1 / operators 1+2, then voice 2 / operators 3+4
constexpr size_t blocksAt = 0x2A;   // carrier 1, modulator 1, carrier 2, modulator 2
constexpr size_t blockBytes = 5;
// The delays start at 0x3E, which is 62, just where the shorter entry ends, so versions 1 and 2
// share the layout up to there.
constexpr size_t delaysAt = 0x3E;  // version 3: milliseconds while the key is on, after
constexpr size_t entryBytes = 62;
constexpr size_t entryBytesV3 = 66;

constexpr uint8_t fourOpFlag = 0x01;
constexpr uint8_t pseudoFourOpFlag = 0x02;
constexpr uint8_t blankFlag = 0x04;
// Bits 3..5; shifted down by 3 they index rhythmNames, whose empty first text stands for no rhythm
// bit and is not looked up.
constexpr uint8_t rhythmMask = 0x38;
constexpr uint8_t reservedMask = 0xC0;

const char* const rhythmNames[8] = {"",       "bass drum", "snare", "tom-tom",
                                    "cymbal", "hi-hat",    "6",     "7"};
const char* const volumeModels[10] = {
    "generic",        "native OPL3",       "DMX", "Apogee",           "Win9x SB16",
    "DMX (fixed AM)", "Apogee (fixed AM)", "AIL", "Win9x generic FM", "HMI"};

constexpr char bankSignature[] = "WOPL3-BANK";
constexpr char instrumentSignature[] = "WOPL3-INST";
constexpr size_t signatureBytes = 11;  // with its 0

// Block 2, the second voice's carrier, starts at 0x2A + 10 = 0x34. The block number isn't checked
// and must be 0..3 to stay inside the entry.
OperatorImage blockAt(const uint8_t* entry, size_t block) {
    OperatorImage image{};
    std::copy_n(entry + blocksAt + blockBytes * block, blockBytes, image.begin());
    return image;
}

void putBlock(const OperatorImage& image, uint8_t* entry, size_t block) {
    std::copy(image.begin(), image.end(), entry + blocksAt + blockBytes * block);
}

// Serves WOPL and OPLI alike: bytes is the entry's length and decides whether delays are looked
// for. What the patch has no field for goes to entry.dropped as text, so nothing but the voices
// and the name is carried over as data.
void readEntry(const uint8_t* p, size_t bytes, BankEntry& entry) {
    std::vector<std::string>& dropped = entry.dropped;
    entry.name = readText(p, nameBytes);
    const uint8_t flags = p[flagsAt];
    // The flags byte is left out of the zero tests, since a slot marked blank and otherwise empty
    // counts as unused as well. The first range runs over the 7 bytes 0x20..0x26, the second from
    // 0x28 to the end of the entry, delays included.
    entry.unused = entry.name.empty() && (flags == 0 || flags == blankFlag) &&
                   allZero(p + nameBytes, flagsAt - nameBytes) &&
                   allZero(p + flagsAt + 1, bytes - flagsAt - 1);
    OplPatch& patch = entry.patch;
    patch.first.carrier = blockAt(p, 0);
    patch.first.modulator = blockAt(p, 1);
    patch.first.channel = p[channelAt];
    TwoOpVoice second;
    second.carrier = blockAt(p, 2);
    second.modulator = blockAt(p, 3);
    second.channel = p[channelAt + 1];
    const bool twoVoices = (flags & (fourOpFlag | pseudoFourOpFlag)) != 0;
    // Blank is tested first and so wins over the voice bits. The second voice is kept here without
    // looking at whether those bits are set.
    if ((flags & blankFlag) != 0) {
        patch.kind = VoiceKind::Blank;
        patch.second = second;
    } else if (twoVoices) {
        // The pseudo bit decides when both are set: flags 3 give a double voice, flags 1 a true
        // 4-op one. This matches writeEntry, which sets both bits for a double voice.
        patch.kind = (flags & pseudoFourOpFlag) != 0 ? VoiceKind::DoubleVoice : VoiceKind::FourOp;
        patch.second = second;
    } else if (!second.isZero() || readBe16(p + secondNoteOffsetAt) != 0 || p[detuneAt] != 0) {
        dropped.push_back("unused voice 2 data");
    }
    // The patch is already filled at this point, so an unused entry still carries its kind and its
    // zero voices.
    if (entry.unused) {
        return;
    }
    const int noteOffset = signedWord(readBe16(p + noteOffsetAt));
    if (noteOffset != 0) {
        dropped.push_back("note_offset=" + std::to_string(noteOffset));
    }
    const int secondNoteOffset = signedWord(readBe16(p + secondNoteOffsetAt));
    if (twoVoices && secondNoteOffset != 0) {
        dropped.push_back("note_offset_2=" + std::to_string(secondNoteOffset));
    }
    if (p[velocityAt] != 0) {
        dropped.push_back("velocity_offset=" + std::to_string(signedByte(p[velocityAt])));
    }
    if (twoVoices && p[detuneAt] != 0) {
        dropped.push_back("second_voice_detune=" + std::to_string(signedByte(p[detuneAt])));
    }
    if (p[drumKeyAt] != 0) {
        dropped.push_back("percussion_key=" + std::to_string(p[drumKeyAt]));
    }
    if ((flags & rhythmMask) != 0) {
        // Flags 0x18 give 0x18 >> 3 = 3, "tom-tom".
        dropped.push_back(std::string("rhythm=") + rhythmNames[(flags & rhythmMask) >> 3]);
    }
    if ((flags & reservedMask) != 0) {
        dropped.push_back("flags bits 7..6=" + hexByte(flags & reservedMask));
    }
    // In a 62-byte entry these offsets would fall into the next entry, or past the data for the
    // last one.
    if (bytes >= entryBytesV3) {
        for (size_t d = 0; d < 2; ++d) {
            const uint16_t milliseconds = readBe16(p + delaysAt + 2 * d);
            if (milliseconds != 0) {
                dropped.push_back((d == 0 ? "sounds_on_ms=" : "sounds_off_ms=") +
                                  std::to_string(milliseconds));
            }
        }
    }
}

// Expects the entry's bytes at p to be zero: the note offsets, velocity, detune and drum key are
// not written here and must read back as absent. Both callers clear the whole buffer first.
void writeEntry(BankEntry& entry, uint8_t* p) {
    writeName(entry, p, nameBytes);
    const OplPatch& patch = entry.patch;
    uint8_t flags = 0;
    switch (patch.kind) {
        case VoiceKind::TwoOp:
            break;
        case VoiceKind::FourOp:
            flags = fourOpFlag;
            break;
        case VoiceKind::DoubleVoice:
            // Both bits: a player that reads only the first still gives the pair two channels.
            flags = fourOpFlag | pseudoFourOpFlag;
            // The sign is turned round for the report: a second voice 3 steps below the first has
            // secondVoiceSteps -3 and is told as "detune=3".
            if (patch.secondVoiceSteps != 0) {
                entry.dropped.push_back("detune=" + std::to_string(-patch.secondVoiceSteps));
            }
            break;
        case VoiceKind::Blank:
            flags = blankFlag;
            break;
    }
    p[flagsAt] = flags;
    p[channelAt] = patch.first.channel;
    putBlock(patch.first.carrier, p, 0);
    putBlock(patch.first.modulator, p, 1);
    // A 2-op entry leaves the second voice's bytes zero, so readEntry finds no unused voice 2 data
    // in it.
    if (flags == fourOpFlag || flags == (fourOpFlag | pseudoFourOpFlag)) {
        p[channelAt + 1] = patch.second.channel;
        putBlock(patch.second.carrier, p, 2);
        putBlock(patch.second.modulator, p, 3);
    }
}

// To be called only when the sizes differ, as an equal size would be refused for 0 extra bytes. A
// short file is refused at its end, a long one at the first byte too many.
Refusal sizeRefusal(size_t size, uint64_t expected, const std::string& what) {
    if (size < expected) {
        return Refusal::at(size, "cut short: " + what + " takes " + std::to_string(expected) +
                                     " bytes, this has " + std::to_string(size));
    }
    return Refusal::at(static_cast<size_t>(expected),
                       std::to_string(size - expected) + " bytes past the end of " + what);
}

}  // namespace

// The checks run in the order the fields are needed: signature, whole header, version, then the
// exact size worked out from the bank counts. Once the size matches, the info and entry offsets
// below lie inside the data, so the loops test no bounds. Notes about the bank as a whole go to
// read.notes, those about one instrument to its entry.
Refusal readWopl(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size < signatureBytes || !std::equal(data, data + signatureBytes, bankSignature)) {
        return Refusal::at(0, "no WOPL3-BANK signature");
    }
    if (size < headerBytes) {
        return Refusal::at(size, "cut short: a WOPL header takes 19 bytes");
    }
    const uint16_t version = readLe16(data + versionAt);
    if (version < 1 || version > newestVersion) {
        return Refusal::at(versionAt, "version " + std::to_string(version) +
                                          ", where WOPL banks are of versions 1 to 3");
    }
    const uint64_t melodic = readBe16(data + melodicBanksAt);
    const uint64_t percussion = readBe16(data + percussionBanksAt);
    const uint64_t banks = melodic + percussion;
    const size_t entry = version >= 3 ? entryBytesV3 : entryBytes;
    const size_t infoAt = headerBytes;
    // Version 1 has no bank infos, so its entries follow the header directly. A version 2 file
    // with one melodic and one percussion bank takes 19 + 34 * 2 + 62 * 128 * 2 = 15959 bytes.
    const uint64_t entriesAt = infoAt + (version >= 2 ? bankInfoBytes * banks : 0);
    const uint64_t expected = entriesAt + entry * bankSize * banks;
    if (size != expected) {
        return sizeRefusal(size, expected,
                           "a version " + std::to_string(version) + " WOPL bank of " +
                               std::to_string(melodic) + " melodic and " +
                               std::to_string(percussion) + " percussion banks");
    }
    if (data[globalFlagsAt] != 0) {
        read.notes.push_back(std::string("dropped the bank's") +
                             ((data[globalFlagsAt] & 1) != 0 ? " deep tremolo" : "") +
                             ((data[globalFlagsAt] & 2) != 0 ? " deep vibrato" : "") +
                             ((data[globalFlagsAt] & ~3) != 0 ? " flags" : ""));
    }
    if (data[volumeModelAt] != 0) {
        const uint8_t model = data[volumeModelAt];
        // Only the ten known models have a name; a number from 10 up is shown as it is, since it
        // would index past the table.
        read.notes.push_back(std::string("dropped the bank's volume model ") +
                             (model < 10 ? volumeModels[model] : std::to_string(model)));
    }
    // Bank names, and bank numbers other than those the writer gives (bank b as LSB b mod 128,
    // MSB b / 128), in one note: a few, and how many more.
    std::string banksDropped;
    size_t banksNamed = 0;
    // The version is part of the loop's condition because version 1 has entries, not infos, at
    // this offset.
    for (uint64_t b = 0; b < banks && version >= 2; ++b) {
        const uint8_t* info = data + infoAt + bankInfoBytes * b;
        const Bytes name = readText(info, nameBytes);
        const bool drums = b >= melodic;
        // Percussion banks are numbered from 0 again: with 2 melodic banks, b = 3 is percussion
        // bank 1.
        const uint64_t number = drums ? b - melodic : b;
        // Bank 130 has its own numbers when the LSB is 2 and the MSB 1. A nameless bank with its
        // own numbers loses nothing on the way and goes unreported.
        const bool ownNumbers =
            info[nameBytes] == (number & 0x7F) && info[nameBytes + 1] == ((number >> 7) & 0x7F);
        if (name.empty() && ownNumbers) {
            continue;
        }
        // The count goes on past the fourth bank though its text does not, which gives the number
        // for "and ... more".
        if (++banksNamed <= namedBanksSaid) {
            banksDropped += std::string(banksNamed == 1 ? "" : ", ") +
                            (drums ? "percussion " : "melodic ") + std::to_string(number) + " \"" +
                            std::string(name.begin(), name.end()) + "\" (LSB " +
                            std::to_string(info[nameBytes]) + ", MSB " +
                            std::to_string(info[nameBytes + 1]) + ")";
        }
    }
    if (banksNamed != 0) {
        if (banksNamed > namedBanksSaid) {
            banksDropped += " and " + std::to_string(banksNamed - namedBanksSaid) + " more";
        }
        read.notes.push_back("dropped the banks' names and numbers: " + banksDropped);
    }
    for (uint64_t b = 0; b < banks; ++b) {
        const bool drums = b >= melodic;
        for (size_t i = 0; i < bankSize; ++i) {
            BankEntry instrument;
            instrument.slot = {drums ? BankSlot::Kind::Percussion : BankSlot::Kind::Melodic,
                               static_cast<uint16_t>(drums ? b - melodic : b),
                               static_cast<uint16_t>(i)};
            // Entries lie in one run, melodic banks before percussion ones: program 5 of bank 1 is
            // entry 133, which in version 2 is 8246 bytes past entriesAt.
            readEntry(data + entriesAt + entry * (bankSize * b + i), entry, instrument);
            read.entries.push_back(std::move(instrument));
        }
    }
    return Refusal();
}

// Works in two passes. The first finds how many banks are needed and where each entry goes, as the
// header, the buffer's size and the start of the drums depend on both counts; the second writes
// the entries and refuses two for one place. The entries may come in any order.
Refusal writeWopl(std::vector<BankEntry>& entries, Bytes& bytes) {
    // Listed instruments fill melodic banks in order; placed ones keep their banks.
    size_t melodic = 1;
    // Percussion banks are written only when a drum asks for one, but the melodic count starts at
    // 1, so a list of drums alone still gets an empty melodic bank.
    size_t percussion = 0;
    std::vector<size_t> places;  // entry index -> bank << 7 | program, drums after melodic
    for (const BankEntry& entry : entries) {
        const BankSlot& slot = entry.slot;
        const bool drums = slot.kind == BankSlot::Kind::Percussion;
        const size_t number = slot.number;
        // Listed number 300 becomes program 44 of melodic bank 2.
        const size_t bank = slot.kind == BankSlot::Kind::Listed ? number / bankSize : slot.bank;
        // Without this test the modulo below would quietly move a placed number of 128 or more
        // onto another program.
        if (slot.kind != BankSlot::Kind::Listed && number >= bankSize) {
            return noPlaceFor(entry, "a WOPL bank");
        }
        (drums ? percussion : melodic) = std::max(drums ? percussion : melodic, bank + 1);
        // A drum's place counts from the first percussion bank, because the number of melodic
        // banks before it isn't settled until the loop ends.
        places.push_back(bank * bankSize + number % bankSize);
    }
    const size_t banks = melodic + percussion;
    const size_t entriesAt = headerBytes + bankInfoBytes * banks;
    const uint64_t total = entriesAt + uint64_t{entryBytes} * bankSize * banks;
    // Tested before the buffer is sized. At 7970 bytes a bank with its info, 526 banks fit in the
    // 4 MiB and 527 do not. The other two tests guard the 16-bit counts in the header.
    if (total > (size_t{4} << 20) || melodic > 0xFFFF || percussion > 0xFFFF) {
        return Refusal::because(std::to_string(banks) + " banks of 128 would take " +
                                std::to_string(total) + " bytes, past the 4 MiB a WOPL bank " +
                                "may take here: --pick fewer");
    }
    // The zeros are also the content of whatever isn't written later: no global flags, volume
    // model 0, no bank names, and places without an entry, which readWopl marks unused.
    bytes.assign(static_cast<size_t>(total), 0);
    std::copy(bankSignature, bankSignature + signatureBytes, bytes.begin());
    writeLe16(bytes.data() + versionAt, writtenVersion);
    writeBe16(bytes.data() + melodicBanksAt, static_cast<uint16_t>(melodic));
    writeBe16(bytes.data() + percussionBanksAt, static_cast<uint16_t>(percussion));
    // Banks are told apart by their bank select numbers: bank b as LSB b mod 128, MSB b / 128.
    for (size_t b = 0; b < banks; ++b) {
        const size_t number = b < melodic ? b : b - melodic;
        uint8_t* info = bytes.data() + headerBytes + bankInfoBytes * b;
        info[nameBytes] = static_cast<uint8_t>(number & 0x7F);
        info[nameBytes + 1] = static_cast<uint8_t>((number >> 7) & 0x7F);
    }
    // Holds the index of the entry at each place, or -1 while it is free. Listed and placed
    // melodic entries share the same banks, so one of each can meet here.
    std::vector<int> taken(bankSize * banks, -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool drums = entries[i].slot.kind == BankSlot::Kind::Percussion;
        // With 2 melodic banks, key 36 of percussion bank 0 goes to 36 + 256 = 292.
        const size_t at = places[i] + (drums ? melodic * bankSize : 0);
        if (taken[at] >= 0) {
            // Earlier entries are already in bytes when this refuses, so a refusal leaves a partly
            // filled bank behind.
            return placeTaken(entries[i], entries[static_cast<size_t>(taken[at])],
                              slotText(entries[i].slot));
        }
        taken[at] = static_cast<int>(i);
        writeEntry(entries[i], bytes.data() + entriesAt + entryBytes * at);
    }
    return Refusal();
}

// An instrument file has one exact size, 14 + 62 = 76 bytes, whatever its version. That is tested
// before the version is read, so the later reads need no checks of their own.
Refusal readOpli(const uint8_t* data, size_t size, ReadEntries& read) {
    constexpr size_t entryAt = 0x0E;
    if (size < signatureBytes || !std::equal(data, data + signatureBytes, instrumentSignature)) {
        return Refusal::at(0, "no WOPL3-INST signature");
    }
    if (size != entryAt + entryBytes) {
        return sizeRefusal(size, entryAt + entryBytes, "an OPLI instrument");
    }
    const uint16_t version = readLe16(data + versionAt);
    if (version < 1 || version > 2) {
        return Refusal::at(versionAt, "version " + std::to_string(version) +
                                          ", where OPLI instruments are of versions 1 and 2");
    }
    BankEntry entry;
    readEntry(data + entryAt, entryBytes, entry);
    // The file's one instrument is what was asked for, so even an all-zero one is handed on as
    // used.
    entry.unused = false;
    // The byte before the entry tells a drum; it has no slot to go to here, so it is reported, and
    // a value other than 1 with its number.
    if (data[entryAt - 1] != 0) {
        entry.dropped.push_back(data[entryAt - 1] == 1
                                    ? std::string("percussion instrument")
                                    : "percussion flag=" + std::to_string(data[entryAt - 1]));
    }
    read.entries.push_back(std::move(entry));
    return Refusal();
}

// Writes the first entry only and needs the list to have one, as front() on an empty vector is
// undefined. The slot serves just to set the percussion byte; its bank and number are not stored.
Refusal writeOpli(std::vector<BankEntry>& entries, Bytes& bytes) {
    constexpr size_t entryAt = 0x0E;
    bytes.assign(entryAt + entryBytes, 0);
    std::copy(instrumentSignature, instrumentSignature + signatureBytes, bytes.begin());
    writeLe16(bytes.data() + versionAt, writtenVersion);
    BankEntry& entry = entries.front();
    bytes[entryAt - 1] = entry.slot.kind == BankSlot::Kind::Percussion ? 1 : 0;
    writeEntry(entry, bytes.data() + entryAt);
    return Refusal();
}

}  // namespace banks
