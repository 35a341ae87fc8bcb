// The AIL Global Timbre Library (.ad for OPL2, .opl for OPL3): an index of (program, bank,
// offset) entries ended by FF FF, and at each offset a timbre of 14 bytes (2-op) or 25 (4-op).
// Bank 127 holds the drums, its program numbers being their keys. No names.
#include <algorithm>

#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

// A program byte, a bank byte and a 4-byte little-endian offset from the start of the file.
constexpr size_t indexEntryBytes = 6;
constexpr uint8_t indexEnd = 0xFF;
constexpr uint8_t drumBank = 127;
constexpr size_t twoOpBytes = 14;
constexpr size_t fourOpBytes = 25;
// Bytes 0 and 1 hold the timbre's own length, so its fields begin at 2.
constexpr size_t transposeAt = 2;
constexpr size_t firstAt = 3;  // the modulator of channel n, its 0xC0 image, its carrier
constexpr size_t channelAt = 8;
constexpr size_t carrierAt = 9;
constexpr size_t secondAt = 14;  // 4-op: the modulator of channel n+3, a spare byte, its carrier
constexpr size_t spareAt = 19;
constexpr size_t secondCarrierAt = 20;

// Copies the bytes in stored order, since this layout keeps an operator's registers in the same
// order as OperatorImage. The caller must have checked that the timbre's full length is in the
// file.
OperatorImage imageAt(const uint8_t* p) {
    OperatorImage image{};
    std::copy_n(p, image.size(), image.begin());
    return image;
}

}  // namespace

// Walks the index and decodes each timbre as soon as its index entry is met, following the offset,
// so timbres may lie in any order. `end` keeps the furthest byte a timbre reached, for the check
// on trailing bytes. After a refusal, `read` still holds the entries decoded before it.
Refusal readAilTimbres(const uint8_t* data, size_t size, ReadEntries& read) {
    size_t at = 0;
    size_t end = 0;
    for (;; at += indexEntryBytes) {
        // Tested before the full-entry check below, because the marker needs just two bytes: a
        // file may stop right after FF FF.
        if (at + 2 <= size && data[at] == indexEnd && data[at + 1] == indexEnd) {
            break;
        }
        if (at + indexEntryBytes > size) {
            return Refusal::at(size, "cut short: the timbre index ends without FF FF");
        }
        const uint8_t program = data[at];
        const uint8_t bank = data[at + 1];
        const size_t offset = readLe32(data + at + 2);
        // The order matters: once offset <= size holds, size - offset cannot wrap below zero. Two
        // bytes must remain for the length word read next.
        if (offset > size || size - offset < 2) {
            return Refusal::at(at + 2, "timbre " + std::to_string(read.entries.size() + 1) +
                                           " lies at byte " + std::to_string(offset) +
                                           ", past the end of the file");
        }
        const uint8_t* timbre = data + offset;
        const size_t length = readLe16(timbre);
        if (length != twoOpBytes && length != fourOpBytes) {
            return Refusal::at(offset, "a timbre of " + std::to_string(length) +
                                           " bytes, where they take 14 (2-op) or 25 (4-op)");
        }
        // Compared by subtraction, so a large offset cannot overflow a sum.
        if (size - offset < length) {
            return Refusal::at(size, "cut short: timbre " +
                                         std::to_string(read.entries.size() + 1) +
                                         " runs past the end of the file");
        }
        end = std::max(end, offset + length);
        BankEntry entry;
        // Bank 127, program 38 becomes percussion key 38 of bank 0; the writer turns it back the
        // same way.
        entry.slot = bank == drumBank ? BankSlot{BankSlot::Kind::Percussion, 0, program}
                                      : BankSlot{BankSlot::Kind::Melodic, bank, program};
        OplPatch& patch = entry.patch;
        patch.first.modulator = imageAt(timbre + firstAt);
        patch.first.carrier = imageAt(timbre + carrierAt);
        patch.first.channel = timbre[channelAt];
        // A 4-op timbre has one channel byte for two channels: bits 0 to 6 go to the first and bit
        // 7 becomes the connection bit of the second. So 0x8E gives 0x0E and 0x01.
        if (length == fourOpBytes) {
            patch.kind = VoiceKind::FourOp;
            patch.first.channel = timbre[channelAt] & 0x7F;
            patch.second.modulator = imageAt(timbre + secondAt);
            patch.second.carrier = imageAt(timbre + secondCarrierAt);
            patch.second.channel = static_cast<uint8_t>(timbre[channelAt] >> 7);
            if (timbre[spareAt] != 0) {
                entry.dropped.push_back("spare byte=" + hexByte(timbre[spareAt]));
            }
        }
        // Patches carry no transpose from here, so it is reported as a signed number: 0xF4 reads
        // as -12.
        if (timbre[transposeAt] != 0) {
            entry.dropped.push_back("transpose=" + std::to_string(signedByte(timbre[transposeAt])));
        }
        read.entries.push_back(std::move(entry));
    }
    // Readers stop at the two FF bytes; the rest of a full last entry may or may not be there.
    end = std::max(end, std::min(at + indexEntryBytes, size));
    // An empty library passes too: `at` is then 0 and `end` becomes 6, or the file size if that is
    // smaller.
    if (size > end) {
        return Refusal::at(end, std::to_string(size - end) + " bytes past the last timbre");
    }
    return Refusal();
}

// Works in two passes. The first finds a bank and program for each entry, sorts them and adds up
// the size; the second fills the bytes. Refusals all come from the first, before `bytes` or a
// `dropped` list is touched.
Refusal writeAilTimbres(std::vector<BankEntry>& entries, Bytes& bytes) {
    // Sorted by bank, then program.
    std::vector<std::pair<unsigned, size_t>> order;
    for (size_t i = 0; i < entries.size(); ++i) {
        const BankSlot& slot = entries[i].slot;
        unsigned bank = 0;
        unsigned program = 0;
        switch (slot.kind) {
            case BankSlot::Kind::Listed:
                // A list number runs on through the banks, 128 programs to each: 300 becomes bank
                // 2, program 44.
                bank = slot.number / 128u;
                program = slot.number % 128u;
                break;
            case BankSlot::Kind::Melodic:
                bank = slot.bank;
                program = slot.number;
                break;
            case BankSlot::Kind::Percussion:
                // 0x100 cannot be a bank byte, so percussion from a bank other than 0 fails the
                // range check below.
                bank = slot.bank == 0 ? drumBank : 0x100;
                program = slot.number;
                break;
        }
        // A melodic entry in bank 127 would read back as a drum. This also catches listed numbers
        // from 127 * 128 = 16256 up.
        const bool melodicInDrums = slot.kind != BankSlot::Kind::Percussion && bank >= drumBank;
        if (bank > 0xFF || program > 0x7F || melodicInDrums) {
            return noPlaceFor(entries[i], "an AIL timbre library");
        }
        // One number that sorts by bank first: bank 127, program 38 is 0x7F26. Melodic banks end
        // at 126, so drums come last.
        order.emplace_back(bank << 8 | program, i);
    }
    // Stable, so that two entries with the same key stay in input order and the refusal names the
    // earlier one first.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The extra index entry is room for the end marker.
    size_t total = indexEntryBytes * (entries.size() + 1);
    for (size_t k = 0; k < order.size(); ++k) {
        // Sorting has put equal keys side by side, so comparing neighbours finds every duplicate.
        if (k > 0 && order[k].first == order[k - 1].first) {
            return placeTaken(entries[order[k].second], entries[order[k - 1].second],
                              slotText(entries[order[k].second].slot));
        }
        total +=
            entries[order[k].second].patch.kind == VoiceKind::FourOp ? fourOpBytes : twoOpBytes;
    }
    bytes.assign(total, 0);
    // Timbres begin after the index and its end entry. With three of them the first lies at 6 * 4
    // = 24, and if it is 2-op the next lies at 38.
    size_t at = indexEntryBytes * (entries.size() + 1);
    for (size_t k = 0; k < order.size(); ++k) {
        BankEntry& entry = entries[order[k].second];
        uint8_t* index = bytes.data() + indexEntryBytes * k;
        index[0] = static_cast<uint8_t>(order[k].first & 0xFF);
        index[1] = static_cast<uint8_t>(order[k].first >> 8);
        writeLe32(index + 2, static_cast<uint32_t>(at));
        const OplPatch& patch = entry.patch;
        const bool four = patch.kind == VoiceKind::FourOp;
        uint8_t* timbre = bytes.data() + at;
        writeLe16(timbre, static_cast<uint16_t>(four ? fourOpBytes : twoOpBytes));
        std::copy(patch.first.modulator.begin(), patch.first.modulator.end(), timbre + firstAt);
        std::copy(patch.first.carrier.begin(), patch.first.carrier.end(), timbre + carrierAt);
        timbre[channelAt] = patch.first.channel;
        if (four) {
            // The second channel keeps only its connection bit.
            timbre[channelAt] = static_cast<uint8_t>((patch.first.channel & 0x7F) |
                                                     (patch.second.channel & 1) << 7);
            if ((patch.second.channel >> 1 & 7) != 0) {
                entry.dropped.push_back(
                    "feedback of operators 1-2=" + std::to_string(patch.second.channel >> 1 & 7) +
                    " (a 4-op timbre stores one feedback)");
            }
            std::copy(patch.second.modulator.begin(), patch.second.modulator.end(),
                      timbre + secondAt);
            std::copy(patch.second.carrier.begin(), patch.second.carrier.end(),
                      timbre + secondCarrierAt);
        }
        if (!entry.name.empty()) {
            entry.dropped.push_back("name (an AIL timbre has none)");
        }
        at += four ? fourOpBytes : twoOpBytes;
    }
    // The marker fills two bytes of the last index entry; the other four stay 0 from the assign.
    // The reader counts them as part of the index.
    uint8_t* last = bytes.data() + indexEntryBytes * order.size();
    last[0] = indexEnd;
    last[1] = indexEnd;
    return Refusal();
}

}  // namespace banks
