// OP2, the GENMIDI bank: 175 records of one or two 2-op voices (128 programs, then drums for
// keys 35..81), then their names; always 11908 bytes. A voice stores its operators' registers in
// an order of its own, with key scale and level apart.
#include <algorithm>

#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr char signature[] = "#OPL_II#";
// Leaves out the string's closing 0, which is not in the file.
constexpr size_t signatureBytes = 8;
constexpr size_t records = 175;
constexpr size_t programs = 128;
constexpr unsigned firstDrumKey = 35;
constexpr size_t recordBytes = 36;
// 8 + 175 * 36 = 6308; the names then add 175 * 32 = 5600, for 11908 bytes in all.
constexpr size_t namesAt = signatureBytes + records * recordBytes;
constexpr size_t nameBytes = 32;
constexpr size_t fileBytes = namesAt + records * nameBytes;
constexpr size_t voiceBytes = 16;
// Four bytes come first: the flags word, the fine tune and the note. Voices at 4 and 20 then fill
// the record to 36.
constexpr size_t voiceAt[2] = {4, 4 + voiceBytes};  // in a record
constexpr uint16_t fixedPitch = 0x0001;
constexpr uint16_t delayedVibrato = 0x0002;
constexpr uint16_t doubleVoice = 0x0004;
// The byte is unsigned with its zero in the middle, so 128 means no detune.
constexpr uint8_t noFineTune = 128;

// Where a voice keeps the images of one operator: 0x20, 0x60, 0x80, 0xE0, key scale, level.
constexpr size_t modulatorAt = 0;
// The modulator's six bytes fill 0 to 5 and the carrier's 7 to 12, with the channel byte between
// them.
constexpr size_t channelAt = 6;
constexpr size_t carrierAt = 7;
constexpr size_t unusedAt = 13;
constexpr size_t noteOffsetAt = 14;

OperatorImage operatorAt(const uint8_t* p, const char* which, std::vector<std::string>& dropped) {
    // The bits masked away below would vanish without a trace, so they are reported with the value
    // that was used instead.
    if ((p[4] & 0x3F) != 0 || (p[5] & 0xC0) != 0) {
        dropped.push_back(std::string(which) + " key scale/level bytes=" + hexByte(p[4]) + " " +
                          hexByte(p[5]) + " (read as " + hexByte((p[4] & 0xC0) | (p[5] & 0x3F)) +
                          ")");
    }
    // Key scale and level are joined into the 0x40 image and placed second, as OperatorImage
    // orders it: 0x40 and 0x12 give 0x52.
    return {p[0], static_cast<uint8_t>((p[4] & 0xC0) | (p[5] & 0x3F)), p[1], p[2], p[3]};
}

// The inverse of operatorAt: 0x52 is split into 0x40 for key scale and 0x12 for level, and the
// other four images keep their order around it.
void putOperator(const OperatorImage& image, uint8_t* p) {
    p[0] = image[0];
    p[1] = image[2];
    p[2] = image[3];
    p[3] = image[4];
    p[4] = image[1] & 0xC0;
    p[5] = image[1] & 0x3F;
}

TwoOpVoice voiceAtBytes(const uint8_t* p, const std::string& which,
                        std::vector<std::string>& dropped) {
    TwoOpVoice voice;
    // The joined text is a temporary that lives until the call ends, long enough because
    // operatorAt copies it into its message.
    voice.modulator = operatorAt(p + modulatorAt, (which + " modulator").c_str(), dropped);
    voice.carrier = operatorAt(p + carrierAt, (which + " carrier").c_str(), dropped);
    voice.channel = p[channelAt];
    return voice;
}

void putVoice(const TwoOpVoice& voice, uint8_t* p) {
    putOperator(voice.modulator, p + modulatorAt);
    p[channelAt] = voice.channel;
    putOperator(voice.carrier, p + carrierAt);
}

}  // namespace

// Decodes each record into an entry whose slot follows from its position. Fields that the patch
// has no member for here, such as notes and offsets, end up as text in `dropped`.
Refusal readOp2(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size < signatureBytes || !std::equal(data, data + signatureBytes, signature)) {
        return Refusal::at(0, "no #OPL_II# signature");
    }
    if (Refusal refusal = refuseUnlessFileBytes(size, fileBytes, "an OP2 bank")) {
        return refusal;
    }
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* record = data + signatureBytes + recordBytes * i;
        BankEntry entry;
        if (i < programs) {
            entry.slot = {BankSlot::Kind::Melodic, 0, static_cast<uint16_t>(i)};
        } else {
            // Record 128 is key 35 and the last, record 174, is key 81.
            entry.slot = {BankSlot::Kind::Percussion, 0,
                          static_cast<uint16_t>(firstDrumKey + i - programs)};
        }
        entry.name = readText(data + namesAt + nameBytes * i, nameBytes);
        const uint16_t flags = readLe16(record);
        const uint8_t fineTune = record[2];
        const uint8_t note = record[3];
        // Fine tune may be 0 or 128 because both occur in a blank record: all zeros, or what
        // writeOp2 leaves where it has no entry.
        entry.unused = flags == 0 && note == 0 && (fineTune == 0 || fineTune == noFineTune) &&
                       allZero(record + voiceAt[0], 2 * voiceBytes) && entry.name.empty();
        const bool two = (flags & doubleVoice) != 0;
        std::vector<std::string>& dropped = entry.dropped;
        entry.patch.first = voiceAtBytes(record + voiceAt[0], "voice 1", dropped);
        if (two) {
            entry.patch.kind = VoiceKind::DoubleVoice;
            entry.patch.second = voiceAtBytes(record + voiceAt[1], "voice 2", dropped);
            // One fine-tune unit is a 32nd of a semitone, about one F-number step.
            entry.patch.secondVoiceSteps = fineTune - noFineTune;
        } else {
            // Without the double-voice flag the second half is not decoded, but data in it is
            // still mentioned since it will be lost.
            if (!allZero(record + voiceAt[1], voiceBytes)) {
                dropped.push_back("unused voice 2 data");
            }
            // The detune applies to a second voice, so here it is merely reported. Blank records
            // are skipped, or a zero fine tune would be listed for each.
            if (fineTune != noFineTune && !entry.unused) {
                dropped.push_back("fine_tune=" + std::to_string(fineTune));
            }
        }
        // The note is reported even when it is 0 if the flag is set, since 0 is then a chosen
        // pitch; otherwise 0 means nothing to report.
        if ((flags & fixedPitch) != 0) {
            dropped.push_back("fixed_note=" + std::to_string(note));
        } else if (note != 0) {
            dropped.push_back("note_number=" + std::to_string(note));
        }
        if ((flags & delayedVibrato) != 0) {
            dropped.push_back("flag 0x0002 (delayed vibrato)");
        }
        // Reports the whole word, known flags included, high byte first. The second "0x" is cut
        // off, so 0x0108 is joined from "0x01" and "08".
        if ((flags & ~(fixedPitch | delayedVibrato | doubleVoice)) != 0) {
            dropped.push_back("flags=" + hexByte(static_cast<uint8_t>(flags >> 8)) +
                              hexByte(static_cast<uint8_t>(flags & 0xFF)).substr(2));
        }
        // Voice 2 is looked at just when it is in use; otherwise its bytes were covered by the
        // report on unused data above.
        for (size_t v = 0; v < (two ? 2u : 1u); ++v) {
            const uint8_t* voice = record + voiceAt[v];
            const int offset = signedWord(readLe16(voice + noteOffsetAt));
            if (offset != 0) {
                dropped.push_back((v == 0 ? "note_offset=" : "note_offset_2=") +
                                  std::to_string(offset));
            }
            if (voice[unusedAt] != 0) {
                dropped.push_back("voice " + std::to_string(v + 1) +
                                  " unused byte=" + hexByte(voice[unusedAt]));
            }
        }
        read.entries.push_back(std::move(entry));
    }
    return Refusal();
}

Refusal writeOp2(std::vector<BankEntry>& entries, Bytes& bytes) {
    std::vector<int> placed;
    // 175 - 128 = 47 drum keys, 35 to 81. Melodic slots must be in bank 0.
    if (Refusal refusal = placeInRecords(
            entries, {records, programs, firstDrumKey, static_cast<unsigned>(records - programs)},
            "an OP2 bank", placed)) {
        return refusal;
    }
    bytes.assign(fileBytes, 0);
    std::copy(signature, signature + signatureBytes, bytes.begin());
    for (size_t r = 0; r < records; ++r) {
        uint8_t* record = bytes.data() + signatureBytes + recordBytes * r;
        // Set before empty records are skipped, so that they too carry the neutral detune and not
        // the lowest one.
        record[2] = noFineTune;
        if (placed[r] < 0) {
            continue;
        }
        BankEntry& entry = entries[static_cast<size_t>(placed[r])];
        const OplPatch& patch = entry.patch;
        putVoice(patch.first, record + voiceAt[0]);
        // For a single voice the flags, the note and the whole second half stay 0 from the assign,
        // which the reader takes back without a report.
        if (patch.kind == VoiceKind::DoubleVoice) {
            writeLe16(record, doubleVoice);
            // The mapping keeps the steps within our detune's 15.
            record[2] = static_cast<uint8_t>(noFineTune + patch.secondVoiceSteps);
            putVoice(patch.second, record + voiceAt[1]);
        }
        writeName(entry, bytes.data() + namesAt + nameBytes * r, nameBytes);
    }
    return Refusal();
}

}  // namespace banks
