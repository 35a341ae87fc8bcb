/*
 * Gives the format readers and writers their common steps: checking a fixed file size, moving the
 * 11 interleaved register bytes, reporting leftover fields, and assigning entries to numbered
 * records. Failures come back as a Refusal, which tests true when it holds a reason and false when
 * default-made, so callers can return it straight from an `if`. Losses that do not stop the work
 * go to an entry's `dropped` list instead. A writer with fixed records calls placeInRecords first,
 * then encodes what `placed` points to.
 */
#include "banks/formats/format_codecs.h"

namespace banks {

Refusal refuseUnlessFileBytes(size_t size, size_t fileBytes, const char* what) {
    if (size < fileBytes) {
        return Refusal::at(size, std::string("cut short: ") + what + " is " +
                                     std::to_string(fileBytes) + " bytes, this has " +
                                     std::to_string(size));
    }
    if (size > fileBytes) {
        return Refusal::at(fileBytes, std::to_string(size - fileBytes) +
                                          " bytes past the end of the bank (" +
                                          std::to_string(fileBytes) + " bytes)");
    }
    return Refusal();
}

TwoOpVoice readInterleaved(const uint8_t* p) {
    TwoOpVoice voice;
    // Each image index is one register group: group 1, the 0x40 pair, comes from p[2] and p[3].
    // writeInterleaved must keep the same pairing for a voice to survive a round trip.
    for (size_t group = 0; group < 5; ++group) {
        voice.modulator[group] = p[2 * group];
        voice.carrier[group] = p[2 * group + 1];
    }
    voice.channel = p[10];
    return voice;
}

void writeInterleaved(const TwoOpVoice& voice, uint8_t* p) {
    for (size_t group = 0; group < 5; ++group) {
        p[2 * group] = voice.modulator[group];
        p[2 * group + 1] = voice.carrier[group];
    }
    p[10] = voice.channel;
}

void reportTimbreExtras(const uint8_t* p, size_t available, std::vector<std::string>& dropped) {
    // With nothing available p[0] must not be read, so this test comes first.
    if (available == 0 || allZero(p, available)) {
        return;
    }
    const uint8_t voice = p[0];
    if (voice != 0 && (voice < 6 || voice > 10)) {
        std::string bytes;
        for (size_t i = 0; i < available; ++i) {
            bytes += (i == 0 ? "" : " ") + hexByte(p[i]);
        }
        dropped.push_back("unknown bytes " + bytes);
        return;
    }
    if (voice != 0) {
        dropped.push_back("percussion_voice=" + std::to_string(voice));
    }
    if (available > 1 && p[1] != 0) {
        dropped.push_back("transpose=" + std::to_string(signedByte(p[1])));
    }
    if (available > 2 && p[2] != 0) {
        dropped.push_back("drum_pitch=" + std::to_string(p[2]));
    }
    for (size_t i = 3; i < available; ++i) {
        if (p[i] != 0) {
            // The extras follow 11 register bytes, so the number reported is the offset in the
            // record: i = 3 is byte 14.
            dropped.push_back("padding byte " + std::to_string(i + 11) + "=" + hexByte(p[i]));
        }
    }
}

const TwoOpVoice& onlyVoice(const BankEntry& entry) {
    return entry.patch.first;
}

Refusal noPlaceFor(const BankEntry& entry, const char* format) {
    return Refusal::because("instrument " + std::to_string(entry.number) + " (" +
                            slotText(entry.slot) + ") has no place in " + format +
                            ": --pick the instruments it can hold");
}

Refusal placeTaken(const BankEntry& entry, const BankEntry& other, const std::string& place) {
    return Refusal::because("instruments " + std::to_string(other.number) + " and " +
                            std::to_string(entry.number) + " both go to " + place +
                            ": --pick one of them");
}

// Fills `placed` in one pass over the entries and stops at the first that cannot be placed,
// leaving `placed` half filled; callers use it just on success.
Refusal placeInRecords(const std::vector<BankEntry>& entries, const FixedRecords& layout,
                       const char* format, std::vector<int>& placed) {
    placed.assign(layout.records, -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const BankSlot& slot = entries[i].slot;
        // One past the last record stands for "no place". A case that does not match leaves it
        // there, and the check after the switch refuses it together with listed numbers that are
        // too high.
        size_t record = layout.records;
        switch (slot.kind) {
            case BankSlot::Kind::Listed:
                record = slot.number;
                break;
            case BankSlot::Kind::Melodic:
                if (slot.bank == 0 && slot.number < 128) {
                    record = slot.number;
                }
                break;
            case BankSlot::Kind::Percussion:
                // With `keys` at 0 the range is empty, so a layout without drums refuses
                // percussion here. In an OP2 bank key 38 goes to record 128 + 38 - 35 = 131.
                if (slot.bank == 0 && slot.number >= layout.firstKey &&
                    slot.number < layout.firstKey + layout.keys) {
                    record = layout.percussionStart + slot.number - layout.firstKey;
                }
                break;
        }
        if (record >= layout.records) {
            return noPlaceFor(entries[i], format);
        }
        // The earlier entry keeps its index here, so the refusal can name both. Records are
        // counted from 1 in the message.
        if (placed[record] >= 0) {
            return placeTaken(entries[i], entries[static_cast<size_t>(placed[record])],
                              "record " + std::to_string(record + 1));
        }
        placed[record] = static_cast<int>(i);
    }
    return Refusal();
}

void writeName(BankEntry& entry, uint8_t* p, size_t size) {
    if (writeText(p, size, entry.name)) {
        entry.dropped.push_back("name cut to " + std::to_string(size - 1) + " bytes");
    }
}

}  // namespace banks
