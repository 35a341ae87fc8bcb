/*
 * Turns a bank that has been taken into listing lines, a converted file, tune source with
 * instruments put into it, or a one-instrument image and a phrase to hear it with. What the user
 * types and reads numbers the instruments from 1 over the whole bank, unused records included,
 * while the functions pass each other indexes from 0. pickInstruments, parseTakeRequest and
 * listedInstruments make those indexes; the functions that receive them do not check them against
 * the bank again. Failures come back as a Refusal, returned or in the result, which a caller has
 * to look at before using the rest.
 */
#include "host/common/bank_output.h"

#include <algorithm>
#include <cstdio>

#include "authoring/image_codec.h"
#include "authoring/source_syntax.h"
#include "banks/bank_formats.h"
#include "banks/bank_writer.h"
#include "banks/instrument_sound.h"
#include "banks/instrument_source.h"
#include "editing/commands/tune_document.h"
#include "editing/text/cell_value.h"
#include "host/common/live_input/midi_pitch.h"
#include "outcome/shown_text.h"
#include "player/tune_image.h"

namespace {

using authoring::syntax::hex2;

// The most of a name that is shown. listingLine pads to this plus two for the quotes, so its
// columns line up as long as both use the same constant.
constexpr size_t listedNameCharacters = 31;

std::string quotedName(const authoring::Bytes& name) {
    return "\"" + shownText(std::string(name.begin(), name.end()), listedNameCharacters) + "\"";
}

// Compares the last five characters only, folding A-Z by hand so that the locale plays no part:
// "Song.TUNE" passes, and so does a bare ".tune".
bool endsWithTune(const std::string& name) {
    static const std::string ending = ".tune";
    if (name.size() < ending.size()) {
        return false;
    }
    for (size_t i = 0; i < ending.size(); ++i) {
        char c = name[name.size() - ending.size() + i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

// A decimal number 1..most, or 0.
size_t numberOf(const std::string& text, size_t most) {
    // Both limits protect std::stoul, which throws on an empty string and on overflow; nine digits
    // reach 999999999 at most, which fits 32 bits. Signs and blanks are turned away, leading zeros
    // are not: "007" is 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const size_t value = std::stoul(text);
    // Numbers count from 1, which leaves 0 free to mean "not a number in range".
    return value >= 1 && value <= most ? value : 0;
}

// The lowest number with no instrument section in the outline, or -1 when 1..127 are all in use.
// With 01, 02 and 04 present it gives 3.
int freeInstrumentNumber(const editing::SourceOutline& outline) {
    bool taken[tune_image::maxInstrumentNumber + 1] = {};
    for (const editing::Section& section : outline.sections()) {
        if (section.kind == editing::SectionKind::Instrument) {
            // The mask keeps the index inside the array's 128 entries whatever the section's
            // number holds.
            taken[section.number & 0x7F] = true;
        }
    }
    // Starts at 1, so number 0 is not handed out.
    for (int n = 1; n <= tune_image::maxInstrumentNumber; ++n) {
        if (!taken[n]) {
            return n;
        }
    }
    return -1;
}

}  // namespace

// The indexes are places in the whole bank, not in the shortened list: if the second of three
// records is unused, the result is 0, 2. Code that shows a number adds 1 to these.
std::vector<size_t> listedInstruments(const banks::Bank& bank) {
    std::vector<size_t> listed;
    for (size_t i = 0; i < bank.instruments.size(); ++i) {
        if (!bank.instruments[i].unused) {
            listed.push_back(i);
        }
    }
    return listed;
}

Refusal pickInstruments(const banks::Bank& bank, const std::string& picks,
                        std::vector<size_t>& picked) {
    // Cleared first, so nothing of an earlier call stays. Items are added as they are read, so
    // after a refusal `picked` may hold those that came before the faulty one.
    picked.clear();
    if (picks.empty()) {
        picked = listedInstruments(bank);
        return Refusal();
    }
    const size_t count = bank.instruments.size();
    // The test is <= so that a trailing comma is noticed: for "3," the second pass starts at 2,
    // the length, reads an empty item and refuses it. After the last item `start` is the length
    // plus 1, which ends the loop.
    for (size_t start = 0; start <= picks.size();) {
        size_t end = picks.find(',', start);
        if (end == std::string::npos) {
            end = picks.size();
        }
        const std::string item = picks.substr(start, end - start);
        start = end + 1;
        const size_t dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item, and `last` is the same number. "3-7"
        // gives 3 and 7; "3-" leaves an empty end and "1-2-3" an end of "2-3", both of which
        // numberOf turns into 0.
        const size_t first = numberOf(item.substr(0, dash), count);
        const size_t last =
            dash == std::string::npos ? first : numberOf(item.substr(dash + 1), count);
        if (first == 0 || last == 0 || last < first) {
            return Refusal::because("'" + item + "' is not an instrument number 1.." +
                                    std::to_string(count) + " or a range of them like 3-7");
        }
        // Only a number standing alone insists on a used record. "5-5" counts as a range, so an
        // unused record 5 is passed over there without this refusal.
        if (dash == std::string::npos && bank.instruments[first - 1].unused) {
            return Refusal::because("instrument " + item + " is an unused record");
        }
        // Items are neither sorted nor merged: "7,3,3" gives the indexes 6, 2, 2, and the
        // instrument picked twice is written twice.
        for (size_t n = first; n <= last; ++n) {
            if (!bank.instruments[n - 1].unused) {
                picked.push_back(n - 1);
            }
        }
    }
    // Reached only when the picks were ranges over nothing but unused records, since a single
    // number has either added an index or been refused by now.
    if (picked.empty()) {
        return Refusal::because("'" + picks + "' picks no instrument that is not an unused record");
    }
    return Refusal();
}

std::string listingLine(const TakenBank& taken, size_t index) {
    const banks::BankInstrument& instrument = taken.bank.instruments[index];
    std::string place;
    // A tune's instrument shows the hex number its source uses, a General MIDI bank's its slot.
    // Other banks leave `place` empty, and the column is then left out rather than padded.
    if (taken.kind == "tune") {
        place = "instrument " + hex2(instrument.record.number);
    } else if (taken.format && banks::factsOf(*taken.format).generalMidi) {
        place = banks::slotText(instrument.slot);
    }
    char head[64];
    std::snprintf(head, sizeof head, "%5zu  ", index + 1);
    std::string line = head;
    if (!place.empty()) {
        // The max makes resize pad only: a place longer than 21 characters is kept whole and
        // pushes its line to the right. The name below is treated the same way.
        place.resize(std::max<size_t>(place.size(), 21), ' ');
        line += place + " ";
    }
    std::string name = quotedName(instrument.record.name);
    name.resize(std::max<size_t>(name.size(), listedNameCharacters + 2), ' ');
    return line + name + "  " + banks::operatorCount(instrument.record) + "  " +
           banks::soundDescription(instrument.record);
}

std::string droppedLine(size_t number, const authoring::Bytes& name,
                        const std::vector<std::string>& dropped) {
    // An empty line tells callers there is nothing to report, and they leave it out of their
    // lists.
    if (dropped.empty()) {
        return std::string();
    }
    std::string line =
        "instrument " + std::to_string(number) + " " + quotedName(name) + ": dropped";
    for (size_t i = 0; i < dropped.size(); ++i) {
        line += (i == 0 ? " " : ", ") + dropped[i];
    }
    return line;
}

bool writableBankName(const std::string& name) {
    return endsWithTune(name) || banks::formatOfName(name).has_value();
}

ConvertedBank convertBank(const TakenBank& taken, const std::vector<size_t>& picked,
                          const std::string& outName) {
    ConvertedBank converted;
    // An empty `picked` stands for every used instrument. The numbering below asks `picked`, not
    // `chosen`, which of the two cases it is.
    const std::vector<size_t> chosen = picked.empty() ? listedInstruments(taken.bank) : picked;
    if (chosen.empty()) {
        converted.refusal = Refusal::because(taken.name + " holds no instrument to write");
        return converted;
    }
    const auto& all = taken.bank.instruments;
    if (endsWithTune(outName)) {
        std::vector<banks::SourceInstrument> sections;
        for (size_t k = 0; k < chosen.size(); ++k) {
            const size_t index = chosen[k];
            // With records 1 and 3 used and nothing picked, the sections are 01 and 03. With the
            // indexes 2, 0 picked, record 3 becomes 01 and record 1 becomes 02.
            const size_t number = picked.empty() ? index + 1 : k + 1;
            // Checked before the cast to uint8_t below, where 256 would turn into 0. `bytes` is
            // filled only after the loop, so a refusal leaves it empty.
            if (number > tune_image::maxInstrumentNumber) {
                converted.refusal = Refusal::because(
                    picked.empty()
                        ? "instrument " + std::to_string(index + 1) +
                              " is past 127, the most a tune numbers: --pick at most 127 "
                              "instruments, which are numbered from 01"
                        : std::to_string(chosen.size()) +
                              " instruments picked, where a tune holds at most 127");
                return converted;
            }
            banks::SourceInstrument section;
            section.record = all[index].record;
            section.record.number = static_cast<uint8_t>(number);
            section.comments =
                banks::originComments(instrumentOrigin(taken, index), all[index].dropped);
            sections.push_back(std::move(section));
            // Reports the instrument's number in the bank, which for picked ones can differ from
            // the number of the section just made.
            const std::string line =
                droppedLine(index + 1, all[index].record.name, all[index].dropped);
            if (!line.empty()) {
                converted.dropped.push_back(line);
            }
        }
        const std::string text = banks::instrumentSource(sections);
        converted.bytes.assign(text.begin(), text.end());
        return converted;
    }
    const auto format = banks::formatOfName(outName);
    if (!format) {
        converted.refusal = Refusal::because(
            outName +
            ": no format fmtune writes ends so (.wopl .opli .op2 .ibk .sbi .bnk .ins "
            ".tim .snd .tmb .ad .opl, or .tune)");
        return converted;
    }
    // The two lists run in step with `chosen`: entry k of each is the same instrument, with its
    // number in the bank counted from 1.
    std::vector<banks::BankInstrument> instruments;
    std::vector<size_t> numbers;
    for (size_t index : chosen) {
        instruments.push_back(all[index]);
        numbers.push_back(index + 1);
    }
    banks::WrittenBank written = banks::writeBank(instruments, *format, numbers);
    if (written.refusal) {
        converted.refusal = written.refusal;
        return converted;
    }
    for (size_t k = 0; k < chosen.size(); ++k) {
        // Joins what the bank's instrument had already dropped with what this format dropped in
        // writing. written.dropped is indexed by place in `chosen`, the instrument itself by place
        // in the bank.
        std::vector<std::string> dropped = all[chosen[k]].dropped;
        dropped.insert(dropped.end(), written.dropped[k].begin(), written.dropped[k].end());
        const std::string line = droppedLine(chosen[k] + 1, all[chosen[k]].record.name, dropped);
        if (!line.empty()) {
            converted.dropped.push_back(line);
        }
    }
    converted.bytes = std::move(written.bytes);
    return converted;
}

Refusal parseTakeRequest(const banks::Bank& bank, const std::string& text, TakeRequest& request) {
    // Without a colon, find gives npos and substr takes the whole text as the number. "30:0A"
    // splits into a decimal 30, kept as index 29, and a hex 0A, kept as 10.
    const size_t colon = text.find(':');
    const std::string number = text.substr(0, colon);
    const size_t index = numberOf(number, bank.instruments.size());
    if (index == 0) {
        return Refusal::because("'" + text + "' is not an instrument number 1.." +
                                std::to_string(bank.instruments.size()) +
                                ", alone or as N:HH (HH the tune's instrument number 01..7F)");
    }
    if (bank.instruments[index - 1].unused) {
        return Refusal::because("instrument " + number + " is an unused record");
    }
    request.index = index - 1;
    // Set back to "lowest free", so that a request object used before does not carry its old
    // number into this one. A refusal of the hex part below comes after `index` has been written.
    request.number = -1;
    if (colon != std::string::npos) {
        const auto as = authoring::syntax::parseHex2(text.substr(colon + 1));
        if (!as || *as < 1 || *as > tune_image::maxInstrumentNumber) {
            return Refusal::because("'" + text.substr(colon + 1) +
                                    "' is not an instrument number 01..7F (two hex digits)");
        }
        request.number = *as;
    }
    return Refusal();
}

editing::PutInstrument takeCommand(const TakenBank& taken, size_t index, uint8_t number) {
    const banks::BankInstrument& instrument = taken.bank.instruments[index];
    editing::PutInstrument command;
    // The record is copied and the number it had in the bank overwritten, so the bank stays as it
    // was and can be taken from again.
    command.instrument = instrument.record;
    command.instrument.number = number;
    command.comments = banks::originComments(instrumentOrigin(taken, index), instrument.dropped);
    return command;
}

TakenInto takeIntoSource(const std::string& source, const std::string& fileName,
                         const TakenBank& taken, const std::vector<TakeRequest>& requests) {
    TakenInto into;
    // All edits go to this local document. `text` is set on the last step alone, so a refusal at
    // any request hands back no half-changed source, though `lines` may tell of requests that came
    // before it.
    editing::TuneDocument document(source, fileName);
    const bool empty = std::all_of(source.begin(), source.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    });
    // A source of nothing but blanks skips this check, so instruments can be taken into an empty
    // file whether or not it builds by itself.
    if (!empty && document.build().refusal) {
        into.refusal = Refusal::because(document.build().refusal.reason + " (nothing taken)");
        return into;
    }
    for (size_t k = 0; k < requests.size(); ++k) {
        const TakeRequest& request = requests[k];
        // The outline is asked again on each pass, so that a number used by an earlier request
        // counts as taken. An explicit number may still replace such an instrument: on an empty
        // tune, "5" goes in as 01 and a following "6:01" takes its place.
        const int number =
            request.number > 0 ? request.number : freeInstrumentNumber(document.outline());
        if (number < 0) {
            into.refusal = Refusal::because(fileName +
                                            ": every instrument number 01..7F is taken: "
                                            "name one to replace as N:HH");
            return into;
        }
        bool replacing = false;
        std::string replaced;
        // The old name has to be read before apply puts the new instrument there. It is the header
        // line's third word; a shorter header gives an empty name. The string is copied, because
        // the outline it comes from changes with the document.
        if (const editing::Section* old =
                document.outline().instrument(static_cast<uint8_t>(number))) {
            const auto& words = document.outline().lines()[old->headerLine].words;
            replacing = true;
            replaced = words.size() > 2 ? words[2].text : std::string();
        }
        editing::EditOutcome outcome =
            document.apply(takeCommand(taken, request.index, static_cast<uint8_t>(number)), k > 0);
        if (outcome.refusal) {
            into.refusal = outcome.refusal;
            return into;
        }
        const banks::BankInstrument& instrument = taken.bank.instruments[request.index];
        std::string line = "took " + std::to_string(request.index + 1) + " " +
                           quotedName(instrument.record.name) + " as instrument " +
                           hex2(static_cast<uint8_t>(number));
        if (replacing) {
            line +=
                " in place of " + quotedName(authoring::Bytes(replaced.begin(), replaced.end()));
        }
        into.lines.push_back(line);
        const std::string dropped =
            droppedLine(request.index + 1, instrument.record.name, instrument.dropped);
        if (!dropped.empty()) {
            into.lines.push_back(dropped);
        }
    }
    // Built once more after the last request, so that source which no longer builds is refused
    // with its fault instead of being returned.
    if (const Refusal& fault = document.build().refusal) {
        into.refusal = fault;
        return into;
    }
    into.text = document.text();
    return into;
}

std::vector<uint8_t> auditionImage(const authoring::Instrument& record) {
    authoring::TuneModel tune;
    // The record is copied into the tune before its number is set to 1, so the caller's keeps its
    // own.
    tune.instruments.push_back(record);
    tune.instruments.back().number = 1;
    return authoring::encodeImage(tune);
}

std::vector<AuditionStep> auditionPhrase(const banks::BankInstrument& instrument) {
    if (instrument.slot.kind == banks::BankSlot::Kind::Percussion) {
        // The drum's MIDI key as a keyboard's note would sound (MIDI 60 is C-4), within the
        // chip's eight octaves.
        const auto key = static_cast<uint8_t>(std::min<int>(instrument.slot.number, 127));
        const int pitch =
            std::clamp(pitchOfMidiNote(key), editing::lowestPitch, editing::highestPitch);
        const uint8_t note = editing::noteByteOfPitch(pitch);
        return {{note, 500}, {note, 700}};
    }
    // C-4 E-4 G-4, then C-5 held.
    return {{0x3C, 250}, {0x44, 250}, {0x47, 250}, {0x4C, 900}};
}
