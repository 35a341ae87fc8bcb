/*
 * Turns instrument records into the bytes of one bank file. The format's facts decide whether the
 * number of instruments is acceptable and what patchOf may keep, and the format's codec then lays
 * out the bytes. What gets lost is gathered per instrument along the way and handed over only when
 * the codec succeeds.
 */
#include "banks/bank_writer.h"

#include "banks/bank_formats.h"
#include "banks/formats/format_codecs.h"
#include "banks/patch_mapping.h"

namespace banks {

namespace {

BankWriter writerOf(BankFormat format) {
    switch (format) {
        case BankFormat::Sbi:
            return writeSbi;
        case BankFormat::Ibk:
            return writeIbk;
        case BankFormat::AdlibBank:
            return writeAdlibBank;
        case BankFormat::AdlibInstrument:
            return writeAdlibInstrument;
        case BankFormat::AdlibTimbres:
            return writeAdlibTimbres;
        case BankFormat::Op2:
            return writeOp2;
        case BankFormat::Tmb:
            return writeTmb;
        case BankFormat::Wopl:
            return writeWopl;
        case BankFormat::Opli:
            return writeOpli;
        case BankFormat::AilTimbres:
            return writeAilTimbres;
    }
    return writeSbi;
}

}  // namespace

WrittenBank writeBank(const std::vector<BankInstrument>& instruments, BankFormat format,
                      const std::vector<size_t>& numbers) {
    const FormatFacts& facts = factsOf(format);
    WrittenBank written;
    if (instruments.empty()) {
        written.refusal = Refusal::because("no instruments to write");
        return written;
    }
    if (instruments.size() > facts.capacity) {
        written.refusal =
            Refusal::because(std::to_string(instruments.size()) + " instruments, where " +
                             (facts.capacity == 1 ? withArticle(facts) + " holds one"
                                                  : withArticle(facts) + " holds at most " +
                                                        std::to_string(facts.capacity)) +
                             ": --pick " + (facts.capacity == 1 ? "one" : "fewer"));
        return written;
    }
    std::vector<BankEntry> entries;
    for (size_t i = 0; i < instruments.size(); ++i) {
        const BankInstrument& instrument = instruments[i];
        BankEntry entry;
        // A numbers list shorter than the instruments is allowed: with {5}, the first is called 5
        // and the second 2.
        entry.number = i < numbers.size() ? numbers[i] : i + 1;
        entry.name = instrument.record.name;
        entry.slot = instrument.slot;
        entry.patch = patchOf(instrument.record, facts.room, entry.dropped);
        // Without General MIDI places the slot has nowhere to go, so a drum on key 35 of bank 2 is
        // reported as "drum key 35" and "bank 2". Bank 0 goes unreported, being also the value for
        // banks of one.
        if (!facts.generalMidi && instrument.slot.kind == BankSlot::Kind::Percussion) {
            entry.dropped.push_back("drum key " + std::to_string(instrument.slot.number));
        }
        if (!facts.generalMidi && instrument.slot.kind != BankSlot::Kind::Listed &&
            instrument.slot.bank != 0) {
            entry.dropped.push_back("bank " + std::to_string(instrument.slot.bank));
        }
        entries.push_back(std::move(entry));
    }
    written.refusal = writerOf(format)(entries, written.bytes);
    if (written.refusal) {
        // A codec may have filled part of the buffer before refusing, so the caller gets no bytes
        // at all.
        written.bytes.clear();
        return written;
    }
    // Collected only after encoding, since codecs add to these lists too. Lists are matched to
    // instruments by position, so a codec must not reorder the entries.
    for (BankEntry& entry : entries) {
        written.dropped.push_back(std::move(entry.dropped));
    }
    return written;
}

}  // namespace banks
