// fmtune bank: instrument banks listed, converted between formats and to tune source, heard,
// their instruments taken into a tune, and the instruments a register log plays taken out of it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/common/bank_intake.h"
#include "host/common/bank_output.h"
#include "host/native/commands/bank_play.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/devices/live_peers.h"
#include "host/native/files/input_file.h"
#include "host/native/files/output_file.h"
#include "outcome/shown_text.h"

namespace {

// bankCommand picks one handler by the first word and passes it the remaining words. A handler
// first judges what it can from the words alone, then loads a TakenBank, from a bank file through
// readBankFile or, for extract, from a register log, and only then checks instrument numbers,
// which mean nothing without the bank. Listings go to standard output, while notes and failures go
// through sayLine. Conversion and take do all their work in memory and write one file as their
// last fallible step, so a refusal before that leaves the output file as it was.
const char bankUsage[] =
    "usage: fmtune bank list BANK\n"
    "       fmtune bank convert BANK -o OUT [--pick N,M-K]\n"
    "       fmtune bank play BANK [N,M-K] [--opl serial:DEVICE...] [--midi PORT]\n"
    "       fmtune bank take BANK N[:HH]... --into SOURCE.tune\n"
    "       fmtune bank extract LOG [-o OUT] [--pick N,M-K]\n"
    "\n"
    "Instrument banks of the OPL world: WOPL (.wopl) and OPLI (.opli), OP2 / GENMIDI (.op2),\n"
    "IBK (.ibk), SBI (.sbi), AdLib BNK (.bnk), AdLib INS (.ins), the AdLib timbre bank\n"
    "(.tim, .snd), TMB (.tmb) and AIL timbre libraries (.ad, .opl). A tune (source or image)\n"
    "serves as a bank of its instruments. Instruments are numbered from 1 as list shows them;\n"
    "what our instrument record cannot hold of one (note offsets, fixed notes, velocity\n"
    "offsets, drum keys, ...) is said per instrument on stderr, and in tune source as comments.\n"
    "See docs/banks.md.\n"
    "\n"
    "  list      one line per instrument: number, place, name, 2-op or 4-op, how it sounds\n"
    "  convert   the bank as OUT's ending says: a bank format, or .tune for instrument\n"
    "            sections to paste into a tune; --pick the instruments to write (a tune\n"
    "            numbers its instruments 01..7F, so picked ones are numbered from 01)\n"
    "  play      instrument N (or those picked), or each in turn, on the audio device: a\n"
    "            short phrase each (C E G and a held C, a drum's key twice), on a chip of its\n"
    "            own; a key ends it. --opl, --force, --midi, --velocity and --midi-channel as\n"
    "            fmtune play has them: the phrases on a real OPL chip, a MIDI keyboard playing\n"
    "            the instrument heard (on channel 2, or --midi-channel) and, after the last\n"
    "            phrase, until a key\n"
    "  take      instrument N as the lowest instrument number SOURCE.tune leaves free, or\n"
    "            N:HH as its instrument HH, in place of the one it has; the rest of the source\n"
    "            is kept byte for byte. A SOURCE.tune that does not exist is made\n"
    "  extract   every distinct patch the register log LOG keys on, as list shows them with\n"
    "            the channel, time and notes it was heard at; -o writes them as convert does\n";

// Returns exitFailed so that a handler can report and leave in one statement. It is for input or
// output that fails; wrong arguments go to usageError instead. readBankFile ignores the result
// because it answers with a bool.
int fail(const char* sub, const std::string& message) {
    sayLine("fmtune bank %s: %s\n", sub, message.c_str());
    return exitFailed;
}

// Applies to bank files only: take reads SOURCE.tune without this rule.
const SizeRule bankSizeRule = {bankInputLimit, bankTooLarge};

// The bank a file holds, or its one line.
bool readBankFile(const char* sub, const std::string& path, TakenBank& taken) {
    std::vector<uint8_t> bytes;
    // A Refusal tests true when there is something to refuse, so the body is the failure path. The
    // same pattern runs through all the handlers.
    if (const Refusal refusal = readWholeFile(path, bytes, bankSizeRule)) {
        fail(sub, refusal.reason);
        return false;
    }
    // The result is stored before it is checked, so after a false return the caller's bank may
    // hold a refused one and must not be used. The path goes along with the bytes.
    taken = takeBank(bytes, path);
    if (taken.refusal) {
        fail(sub, taken.refusal.reason);
        return false;
    }
    // Notes are said only for an accepted bank, and before the caller prints or writes anything
    // from it.
    for (const std::string& note : taken.notes) {
        sayLine("%s\n", note.c_str());
    }
    return true;
}

// Shared by list and extract, so a log's patches look just like a bank's instruments.
void printListing(const TakenBank& taken) {
    const std::vector<size_t> listed = listedInstruments(taken.bank);
    const size_t records = taken.bank.instruments.size();
    std::string heading = shownText(taken.name) + ": " + taken.kind + ", " +
                          std::to_string(listed.size()) +
                          (listed.size() == 1 ? " instrument" : " instruments");
    // The heading counts listed instruments, and the records left out are mentioned only if there
    // are some: 128 records with 40 listed add "(88 of 128 records unused)".
    if (records != listed.size()) {
        heading += " (" + std::to_string(records - listed.size()) + " of " +
                   std::to_string(records) + " records unused)";
    }
    std::printf("%s\n", heading.c_str());
    // The index is the one listedInstruments gave, not the position in this loop, so skipped
    // records do not shift what listingLine is asked for.
    for (size_t index : listed) {
        std::string line = listingLine(taken, index);
        const std::string found = foundText(taken, index);
        if (!found.empty()) {
            line += "  [" + found + "]";
        }
        std::printf("%s\n", line.c_str());
    }
}

// The common end of convert and extract: choose, convert, say what was lost, write. The caller has
// already checked that the output's ending names a format.
int writeConverted(const char* sub, const TakenBank& taken, const std::string& picks,
                   const std::string& output) {
    std::vector<size_t> picked;
    // A bad pick is a usage error even this late, because the numbers can be checked only against
    // a loaded bank.
    if (const Refusal refusal = pickInstruments(taken.bank, picks, picked)) {
        return usageError("bank", "--pick: " + refusal.reason);
    }
    // Without --pick an empty list is passed instead of what pickInstruments filled in, so
    // convertBank can tell that no choice was made from a choice that happens to name every
    // instrument.
    const ConvertedBank converted =
        convertBank(taken, picks.empty() ? std::vector<size_t>() : picked, output);
    if (converted.refusal) {
        return fail(sub, output + ": " + converted.refusal.reason);
    }
    // Said before the write, so the losses are reported even if the file then cannot be written.
    for (const std::string& line : converted.dropped) {
        sayLine("%s\n", line.c_str());
    }
    if (const Refusal refusal = writeFileAtomically(output, converted.bytes)) {
        return fail(sub, refusal.reason);
    }
    return exitOk;
}

int listBank(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {});
    if (options.refusal || options.file.empty()) {
        return usageError("bank", options.refusal ? options.refusal.reason : "no bank given");
    }
    TakenBank taken;
    if (!readBankFile("list", options.file, taken)) {
        return exitFailed;
    }
    printListing(taken);
    return exitOk;
}

int convertCommand(const Arguments& args) {
    const CommandOptions options =
        parseCommandOptions(args, {{"--output", "-o", true}, {"--pick", nullptr, true}});
    // The message follows the order of the tests: a refused option is named first, then a missing
    // bank, and a missing -o only when both of those are fine.
    if (options.refusal || options.file.empty() || options.value("--output").empty()) {
        return usageError("bank", options.refusal        ? options.refusal.reason
                                  : options.file.empty() ? "no bank given"
                                                         : "-o OUT is required");
    }
    const std::string output = options.value("--output");
    // Checked before the bank is read, so a wrong ending is reported without any file being
    // opened.
    if (!writableBankName(output)) {
        return usageError("bank", "-o " + output +
                                      ": the ending names no format (.wopl, .op2, "
                                      "... or .tune)");
    }
    TakenBank taken;
    if (!readBankFile("convert", options.file, taken)) {
        return exitFailed;
    }
    return writeConverted("convert", taken, options.value("--pick"), output);
}

// Splits the words into two lists: options for the shared parser, and the bank with its
// instruments. For "b.wopl 3 5:0A --into s.tune" the words are b.wopl, 3 and 5:0A, and the parser
// gets --into s.tune.
int takeIntoTune(const Arguments& args) {
    // The bank, then the instruments: positional words, which the shared grammar holds one of.
    Arguments rest;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        // An --into at the very end has no value to take along; it falls to the next branch and
        // reaches the parser alone.
        if (args[i] == "--into" && i + 1 < args.size()) {
            rest.push_back(args[i]);
            // Stepping over the value here keeps the tune's name from being counted as an
            // instrument.
            rest.push_back(args[++i]);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // Needs a dash and something after it, so a lone dash or an empty argument becomes a
            // word instead.
            rest.push_back(args[i]);
        } else {
            words.push_back(args[i]);
        }
    }
    const CommandOptions options = parseCommandOptions(rest, {{"--into", nullptr, true}});
    const std::string into = options.value("--into");
    // words[0] is the bank, so fewer than two words means that no instrument was named.
    if (options.refusal || words.size() < 2 || into.empty()) {
        return usageError("bank", options.refusal    ? options.refusal.reason
                                  : words.empty()    ? "no bank given"
                                  : words.size() < 2 ? "no instrument named to take"
                                                     : "--into SOURCE.tune is required");
    }
    TakenBank taken;
    if (!readBankFile("take", words[0], taken)) {
        return exitFailed;
    }
    std::vector<TakeRequest> requests;
    // Starts at 1 to pass over the bank. Every request is parsed before the source is read, so one
    // bad request stops the whole take.
    for (size_t i = 1; i < words.size(); ++i) {
        TakeRequest request;
        if (const Refusal refusal = parseTakeRequest(taken.bank, words[i], request)) {
            return usageError("bank", refusal.reason);
        }
        requests.push_back(request);
    }
    // A source that is not there yet is made.
    std::vector<uint8_t> source;
    struct stat status {};
    // lstat looks at the link itself, so a symbolic link whose target is gone does not count as
    // missing. Only ENOENT does: with another error, such as a denied directory, readWholeFile is
    // tried and its refusal reported, instead of a new tune being started.
    const bool missing = ::lstat(into.c_str(), &status) != 0 && errno == ENOENT;
    if (!missing) {
        if (const Refusal unreadable = readWholeFile(into, source)) {
            return fail("take", unreadable.reason);
        }
    }
    // For a missing file the source text is empty. All requests go in together, so the file is
    // written once or not at all.
    const TakenInto result =
        takeIntoSource(std::string(source.begin(), source.end()), into, taken, requests);
    if (result.refusal) {
        return fail("take", result.refusal.reason);
    }
    if (const Refusal refusal = writeFileAtomically(
            into, std::vector<uint8_t>(result.text.begin(), result.text.end()))) {
        return fail("take", refusal.reason);
    }
    // Printed after the write, so that these lines appear only when the tune on disk has changed.
    for (const std::string& line : result.lines) {
        std::printf("%s\n", shownText(line, 400).c_str());
    }
    return exitOk;
}

// What bank play takes besides BANK and N: play's board and keyboard, the keyboard playing the
// instrument heard (so no --midi-instrument).
const std::initializer_list<KnownOption> bankPlayOptions = {boardOption, forceOption, midiOption,
                                                            velocityOption, channelOption};

// Sorts the words as take does, but looks options up in bankPlayOptions to know which ones carry a
// value.
int hearBank(const Arguments& args) {
    // BANK and N are the words that are neither an option nor an option's value.
    Arguments words;
    Arguments optionArgs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        optionArgs.push_back(arg);
        // An option's value moves along with it, so "--midi 2" does not leave 2 behind as N. arg
        // still refers to the option after i advances, so the value itself is not compared with
        // the names. An unknown option goes on alone for the parser to judge.
        for (const KnownOption& option : bankPlayOptions) {
            if (arg == option.name && option.takesValue && i + 1 < args.size()) {
                optionArgs.push_back(args[++i]);
            }
        }
    }
    const CommandOptions options = parseCommandOptions(optionArgs, bankPlayOptions);
    if (options.refusal) {
        return usageError("bank", options.refusal.reason);
    }
    LivePeers peers;
    // Settled before the bank is read, so bad device options are reported first.
    if (const Refusal refusal = peers.take(options.values)) {
        return usageError("bank", refusal.reason);
    }
    if (words.empty() || words.size() > 2) {
        return usageError("bank", words.empty() ? "no bank given" : "more than a bank and N given");
    }
    const std::string file = words[0];
    const std::string picks = words.size() == 2 ? words[1] : std::string();
    TakenBank taken;
    if (!readBankFile("play", file, taken)) {
        return exitFailed;
    }
    std::vector<size_t> picked;
    if (const Refusal refusal = pickInstruments(taken.bank, picks, picked)) {
        return usageError("bank", refusal.reason);
    }
    // playBank needs at least one instrument, since it sets up its device with the first one
    // picked.
    if (picked.empty()) {
        return fail("play", file + " holds no instrument to hear");
    }
    return playBank(taken, picked, peers);
}

int extractCommand(const Arguments& args) {
    const CommandOptions options =
        parseCommandOptions(args, {{"--output", "-o", true}, {"--pick", nullptr, true}});
    if (options.refusal || options.file.empty()) {
        return usageError("bank", options.refusal ? options.refusal.reason : "no log given");
    }
    const std::string output = options.value("--output");
    // Tests whether -o was given, not whether it has text, so an empty name is checked like any
    // other. Without -o, extract only lists.
    if (options.has("--output") && !writableBankName(output)) {
        return usageError("bank", "-o " + output +
                                      ": the ending names no format (.wopl, .op2, "
                                      "... or .tune)");
    }
    const TakenInput input = readInput(options.file);
    if (input.refusal) {
        return fail("extract", input.refusal.reason);
    }
    // readInput also accepts input that is not a log, so the kind has to be checked before
    // input.log is used.
    if (!input.isLog()) {
        return fail("extract", options.file +
                                   ": not a register log: fmtune bank list shows a tune's "
                                   "instruments");
    }
    const TakenBank taken = instrumentsOfLog(input.log, input.name);
    for (const std::string& note : taken.notes) {
        sayLine("%s\n", note.c_str());
    }
    // Lists everything found before any file is written; --pick narrows only the file.
    printListing(taken);
    if (output.empty()) {
        return exitOk;
    }
    return writeConverted("extract", taken, options.value("--pick"), output);
}

}  // namespace

int bankCommand(const Arguments& args) {
    const std::string sub = args.empty() ? std::string() : args[0];
    // The offset is 0 for an empty list, because begin() + 1 would then point past end().
    const Arguments rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (sub == "--help" || sub == "-h" || sub == "help") {
        std::fputs(bankUsage, stdout);
        return exitOk;
    }
    // Help is looked for among all the words before a handler runs, so "take b.wopl 3 --into
    // s.tune --help" prints the usage and leaves the tune alone.
    for (const std::string& arg : rest) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(bankUsage, stdout);
            return exitOk;
        }
    }
    if (sub == "list") {
        return listBank(rest);
    }
    if (sub == "convert") {
        return convertCommand(rest);
    }
    if (sub == "take") {
        return takeIntoTune(rest);
    }
    if (sub == "play") {
        return hearBank(rest);
    }
    if (sub == "extract") {
        return extractCommand(rest);
    }
    return usageError("bank", sub.empty() ? std::string("no subcommand given")
                                          : "unknown subcommand '" + sub + "'");
}
