/*
 * Turns a file's bytes, or a register log already read, into a TakenBank: instruments, a kind,
 * notes, and a refusal when the input can't be used. For a file, the tests run in a fixed order
 * (log, signature, name, tune, layout) and the first that claims the bytes settles the matter,
 * except that a refused tune image still goes on to the layout test. The size limit asks for the
 * signature and then the name in the same order, so limit and reader agree on the format. A log's
 * patches are stored in step with its instruments, and the describing functions look both up by
 * one index.
 */
#include "host/common/bank_intake.h"

#include <algorithm>
#include <cstdio>

#include "authoring/image_codec.h"
#include "banks/bank_formats.h"
#include "banks/bank_reader.h"
#include "host/common/file_intake.h"
#include "playback/intake/tune_intake.h"
#include "playback/logs/log_cursor.h"
#include "player/tune_image.h"

namespace {

// The buffer has room for the longest case: 16 hex digits make 28 characters and the terminator.
std::string offsetText(size_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, " (offset 0x%zx)", offset);
    return text;
}

// What the name says without its folders, and without its ending: an INS file's name is its
// instrument's.
std::string stem(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // A dot in first place doesn't count as an ending, so ".ins" keeps its name, while
    // "banks/piano.ins" gives "piano".
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// A later record of a number overwrites an earlier one as the player loads them: a voice
// record all of it, one without a voice its voice byte and its opaque bytes.
void overlay(authoring::Instrument& earlier, const authoring::Instrument& later) {
    earlier.name = later.name;
    earlier.voice = later.voice;
    earlier.hasRiff = later.hasRiff;
    earlier.riff = later.riff;
    // A later record without a voice leaves the earlier one's feedback, detune, volume and
    // operators standing.
    if (later.algorithm() == tune_image::noVoiceAlgorithm) {
        earlier.opaque = later.opaque;
    } else {
        earlier.feedback = later.feedback;
        earlier.detune = later.detune;
        earlier.volume = later.volume;
        earlier.operators = later.operators;
    }
}

// Needs input that takeInput accepted. Places instruments by number and keeps the gaps as unused
// entries, so that an index is the number less one: a tune with instruments 1 and 4 gives four
// entries, the second and third unused.
void takeTune(const TakenInput& input, TakenBank& taken) {
    taken.kind = "tune";
    const authoring::TuneModel model =
        authoring::decodeImage(input.image.data(), input.image.size());
    std::vector<banks::BankInstrument> byNumber(tune_image::maxInstrumentNumber);
    std::vector<bool> given(tune_image::maxInstrumentNumber, false);
    size_t highest = 0;
    for (const authoring::Instrument& instrument : model.instruments) {
        // Number 0 wraps to a huge index here, and is skipped below before anything is indexed
        // with it.
        const size_t at = instrument.number - 1u;
        if (instrument.number == 0 || at >= byNumber.size()) {
            continue;
        }
        if (given[at]) {
            overlay(byNumber[at].record, instrument);
        } else {
            byNumber[at].record = instrument;
            given[at] = true;
        }
        // One past the highest index in use; it stays 0 for a tune without instruments, which then
        // gives an empty bank.
        highest = std::max(highest, at + 1);
    }
    for (size_t at = 0; at < highest; ++at) {
        byNumber[at].slot.number = static_cast<uint16_t>(at);
        // Set for the gaps as well, whose records were never filled from the tune.
        byNumber[at].record.number = static_cast<uint8_t>(at + 1);
        byNumber[at].unused = !given[at];
        taken.bank.instruments.push_back(std::move(byNumber[at]));
    }
}

// Expects taken.name to be set, as the messages start with it. Format and kind are stored first,
// so a refused bank still tells what it was read as.
void readAs(banks::BankFormat format, const std::vector<uint8_t>& bytes, TakenBank& taken) {
    const banks::FormatFacts& facts = banks::factsOf(format);
    taken.format = format;
    taken.kind = facts.name;
    // Checked before the reader runs, so it gets no more bytes than its format may hold.
    if (bytes.size() > facts.mostBytes) {
        taken.refusal =
            bankTooLarge(taken.name, bytes.size(), facts.mostBytes, bytes.data(), bytes.size());
        return;
    }
    banks::ReadBank read = banks::readBankAs(format, bytes.data(), bytes.size());
    if (read.refusal) {
        taken.refusal = Refusal::at(read.refusal.offset,
                                    taken.name + ": not a readable " + facts.name + ": " +
                                        read.refusal.reason + offsetText(read.refusal.offset));
        return;
    }
    taken.bank = std::move(read.bank);
    // Only an empty name is replaced by the file's: "banks/early.ins" without a name inside
    // becomes "early". front() needs the reader to have given an instrument.
    if (format == banks::BankFormat::AdlibInstrument &&
        taken.bank.instruments.front().record.name.empty()) {
        const std::string name = stem(taken.name);
        taken.bank.instruments.front().record.name.assign(name.begin(), name.end());
    }
    for (const std::string& note : taken.bank.notes) {
        taken.notes.push_back(taken.name + ": note: " + note);
    }
}

}  // namespace

// False for a file that only its layout would tell, though takeBank may still read it.
bool isBankFile(const uint8_t* first, size_t size, const std::string& name) {
    return banks::signatureFormat(first, size).has_value() || banks::formatOfName(name).has_value();
}

size_t bankInputLimit(const uint8_t* first, size_t size, const std::string& name) {
    if (const auto format = banks::signatureFormat(first, size)) {
        return banks::factsOf(*format).mostBytes;
    }
    if (const auto format = banks::formatOfName(name)) {
        return banks::factsOf(*format).mostBytes;
    }
    if (kindOfInput(first, size, name) == InputKind::Source) {
        return maxSourceBytes;
    }
    // Nothing has settled the kind yet, so the larger limit lets through both an unsigned bank and
    // a tune image.
    return std::max(banks::mostUnsignedBytes(), maxImageBytes);
}

// A size of 0 stands for a size not known: with a limit of 1000 the text then says "more than 1000
// bytes".
Refusal bankTooLarge(const std::string& name, uint64_t size, size_t limit, const uint8_t* first,
                     size_t firstSize) {
    std::string kind = "a bank file without a signature";
    if (const auto format = banks::signatureFormat(first, firstSize)) {
        kind = banks::withArticle(banks::factsOf(*format));
    } else if (const auto named = banks::formatOfName(name)) {
        kind = banks::withArticle(banks::factsOf(*named));
    } else if (limit == maxSourceBytes) {
        kind = "tune source";
    }
    const std::string held = size != 0 ? std::to_string(size) + " bytes"
                                       : "more than " + std::to_string(limit) + " bytes";
    return Refusal::because(name + ": too large: " + held + ", where " + kind + " holds at most " +
                            std::to_string(limit));
}

TakenBank takeBank(const std::vector<uint8_t>& bytes, const std::string& name) {
    TakenBank taken;
    taken.name = name;
    if (bytes.empty()) {
        taken.refusal = Refusal::because(name + ": the file is empty");
        return taken;
    }
    // Comes before the name test, so that a log with a bank's ending is refused as a log.
    if (logKindOf(bytes.data(), bytes.size()) != LogKind::NotALog) {
        taken.kind = "register log";
        taken.refusal =
            Refusal::because(name +
                             ": a register log, not a bank: fmtune bank extract takes out the "
                             "instruments it plays");
        return taken;
    }
    if (const auto format = banks::signatureFormat(bytes.data(), bytes.size())) {
        readAs(*format, bytes, taken);
        return taken;
    }
    // Final either way: a file refused under the format of its name isn't tried as another.
    if (const auto format = banks::formatOfName(name)) {
        readAs(*format, bytes, taken);
        return taken;
    }
    const InputKind kind = kindOfInput(bytes.data(), bytes.size(), name);
    // The size test keeps the index in range. One matching byte is weak evidence, so this only
    // earns the bytes a try as a tune.
    const bool tuneImage = bytes.size() > tune_image::versionOffset &&
                           bytes[tune_image::versionOffset] == tune_image::supportedVersion;
    if (kind == InputKind::Source || tuneImage) {
        TakenInput input = takeInput(bytes, name);
        // A refusal is final for source, but a refused image falls through, since an unsigned bank
        // may hold the version's value at that offset.
        if (!input.refusal || kind == InputKind::Source) {
            taken.refusal = input.refusal;
            if (!input.refusal) {
                takeTune(input, taken);
            }
            return taken;
        }
    }
    if (const auto format = banks::detectBankFormat(bytes.data(), bytes.size())) {
        readAs(*format, bytes, taken);
        return taken;
    }
    taken.refusal = Refusal::at(
        0, name +
               ": not a bank file of a format fmtune reads (WOPL, OPLI, OP2, IBK, SBI, AdLib "
               "BNK, INS or timbre bank, TMB, AIL), nor a tune" +
               offsetText(0));
    return taken;
}

// Plays the log's writes once from start to end, without going round a loop, and makes an
// instrument of each patch collected.
TakenBank instrumentsOfLog(const RegisterLog& log, const std::string& name) {
    TakenBank taken;
    taken.name = name;
    taken.kind = "register log";
    taken.timeRate = log.timeRate;
    banks::PatchCollector collector(log.timeRate);
    for (LogCursor cursor(log); !cursor.atEnd(); cursor.advance()) {
        const LogWrite& write = cursor.write();
        collector.write(write.time, write.reg, write.value);
    }
    // Has to follow the last write and come before the patches are read.
    collector.finish();
    for (const banks::LogPatch& patch : collector.patches()) {
        banks::BankInstrument instrument;
        instrument.record = patch.record;
        instrument.record.name = banks::patchName(patch, log.timeRate, log.title);
        instrument.dropped = patch.dropped;
        // Taken before the push, so slots count from 0. The patch is pushed alongside the
        // instrument, which keeps both lists on the same index.
        instrument.slot.number = static_cast<uint16_t>(taken.bank.instruments.size());
        taken.bank.instruments.push_back(std::move(instrument));
        taken.found.push_back(patch);
    }
    if (collector.notesPastTheLimit() != 0) {
        taken.notes.push_back(name + ": note: " + std::to_string(collector.notesPastTheLimit()) +
                              " notes of patches past the first " +
                              std::to_string(collector.patches().size()) + " not taken");
    }
    if (collector.rhythmStrikes() != 0) {
        taken.notes.push_back(name + ": note: " + std::to_string(collector.rhythmStrikes()) +
                              " rhythm-mode drum strikes not taken (an instrument record holds "
                              "no drums)");
    }
    return taken;
}

std::string foundText(const TakenBank& taken, size_t index) {
    if (index < taken.found.size()) {
        const banks::LogPatch& patch = taken.found[index];
        // Whole hundredths of a second, rounded down; a rate of 0 gives 0 rather than a division
        // by zero. At 1000 ticks a second, 83456 gives 8345, printed as 1:23.45.
        const uint64_t hundredths =
            taken.timeRate == 0 ? 0 : patch.firstTime * 100 / taken.timeRate;
        char when[32];
        std::snprintf(when, sizeof when, "%llu:%02llu.%02llu",
                      static_cast<unsigned long long>(hundredths / 6000),
                      static_cast<unsigned long long>(hundredths / 100 % 60),
                      static_cast<unsigned long long>(hundredths % 100));
        // Channels are held from 0 and shown from 1.
        std::string voice = "channel " + std::to_string(patch.channel + 1);
        if (patch.voice == banks::LogPatch::Voice::FourOp) {
            voice = "4-op on channels " + std::to_string(patch.channel + 1) + "+" +
                    std::to_string(patch.otherChannel + 1);
        } else if (patch.voice == banks::LogPatch::Voice::TwoHalves) {
            voice = "channels " + std::to_string(patch.channel + 1) + "+" +
                    std::to_string(patch.otherChannel + 1) + " together";
        }
        return voice + " from " + when + ", " + std::to_string(patch.notes) +
               (patch.notes == 1 ? " note" : " notes");
    }
    // Banks that didn't come from a log have no patches and get an empty text.
    return std::string();
}

std::string instrumentOrigin(const TakenBank& taken, size_t index) {
    const std::string number = std::to_string(index + 1);
    if (index < taken.found.size()) {
        return taken.name + ": " + foundText(taken, index);
    }
    // Tunes have no format, so it is tested before its facts are asked for. Other banks fall to
    // the plain form, where index 1 of "a.bnk" reads "a.bnk 2".
    if (taken.format && banks::factsOf(*taken.format).generalMidi &&
        index < taken.bank.instruments.size()) {
        return taken.name + " " + number + " (" +
               banks::slotText(taken.bank.instruments[index].slot) + ")";
    }
    return taken.name + " " + number;
}
