// fmtune info: the facts of a tune image for people, and how long it plays.
#include <cstdio>
#include <string>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/files/input_file.h"
#include "host/native/files/loudness_target.h"
#include "outcome/shown_text.h"
#include "playback/intake/tune_credits.h"
#include "playback/intake/tune_summary.h"
#include "playback/model/render_session.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/notation.h"

namespace {

const char infoUsage[] =
    "usage: fmtune info [IMAGE|LOG]\n"
    "\n"
    "Prints the header facts of the tune image IMAGE, or of the built-in tune (title, author,\n"
    "speed, tick rate, slow timing), its instruments (number in hex, name, algorithm, volume),\n"
    "the order list (a jump to position p shows as >p), the patterns and riffs present, and how\n"
    "long it plays until it first comes back to an order position it has played: in ticks and\n"
    "in minutes:seconds.\n"
    "A tune that has not repeated within 60 minutes is reported as such. Its loudness: the\n"
    "integrated loudness (EBU R128) and true peak of one pass as render makes it.\n"
    "For a register log (VGM, gzip'd VGM or DOSBox raw OPL capture): its format and version,\n"
    "chip and clock, length, loop, number of writes, loudness once through and its GD3 title,\n"
    "game and author.\n";

// Texts of the image are arbitrary bytes: shown as a terminal may show them.
std::string printable(const std::string& text) {
    return shownText(text);
}

// Slow timing is tested first, so a tune that has it shows no rate field even when one is present.
// A rate of 50 from a field holding 50 reads "50 ticks per second (rate field 50)".
std::string tickRateText(const TuneSummary& summary) {
    std::string text = std::to_string(summary.tickRate) + " ticks per second";
    if (summary.slowTiming) {
        text += " (slow timing)";
    } else if (summary.hasRateField) {
        text += " (rate field " + std::to_string(summary.rateField) + ")";
    } else {
        text += " (no rate field)";
    }
    return text;
}

std::string algorithmText(const InstrumentSummary& instrument) {
    // Algorithm 7 marks an instrument without a voice, so its volume is left out as well.
    if (instrument.algorithm == 7) {
        return "no voice";
    }
    // Forty bytes just hold the longest case: 19 characters of fixed text, two 32-bit numbers of
    // ten digits each and the closing zero.
    char text[40];
    std::snprintf(text, sizeof text, "algorithm %u  volume %u", instrument.algorithm,
                  instrument.volume);
    return text;
}

// The count comes first, then a colon and the entries. An empty list reads "0 positions" with no
// colon, and a single entry takes the singular.
std::string orderListText(const std::vector<uint8_t>& orders) {
    std::string text =
        std::to_string(orders.size()) + (orders.size() == 1 ? " position" : " positions");
    if (!orders.empty()) {
        text += ":";
    }
    for (const uint8_t entry : orders) {
        text += " " + orderEntryText(entry);
    }
    return text;
}

std::string numberList(const std::vector<uint8_t>& numbers) {
    if (numbers.empty()) {
        return "none";
    }
    std::string text;
    for (const uint8_t number : numbers) {
        // The separator goes before each number but the first, so the text has no trailing space.
        // The number is widened to decimal text; appending the byte itself would add a raw
        // character.
        text += (text.empty() ? "" : " ") + std::to_string(number);
    }
    return text;
}

// Each byte names a riff and its channel together: the high four bits are the riff, the low four
// the channel. So 0x23 is shown as "2 of channel 3".
std::string riffList(const std::vector<uint8_t>& riffs) {
    if (riffs.empty()) {
        return "none";
    }
    std::string text;
    for (const uint8_t identity : riffs) {
        text += (text.empty() ? "" : ", ") + std::to_string(identity >> 4) + " of channel " +
                std::to_string(identity & 0x0F);
    }
    return text;
}

// Measures by running through the tune's timing rather than reading a stored length, then turns
// ticks into seconds with the summary's tick rate.
std::string lengthText(const uint8_t* image, const TuneSummary& summary) {
    // This must come before the measuring and the division below: a rate of zero would divide by
    // zero, and a negative one would give a negative time.
    if (summary.tickRate <= 0) {
        return "unknown: the tune cannot be played at " + std::to_string(summary.tickRate) +
               " ticks per second";
    }
    const TuneLength length = measureTuneLength(image);
    // The cast keeps the fraction of a second: 125 ticks at 50 per second are 2.5 seconds, not 2.
    const double seconds = static_cast<double>(length.ticks) / summary.tickRate;
    // Without a repeat, the ticks are how far the measuring went before it gave up, not the tune's
    // length, so the wording differs.
    if (!length.repeated) {
        return "no repeat within " + formatDuration(seconds, false) + " (" +
               std::to_string(length.ticks) + " ticks)";
    }
    return std::to_string(length.ticks) + " ticks, " + formatDuration(seconds, true) +
           " until the first repeat";
}

// One pass as render plays it by default, measured at the synth's own rate.
std::string loudnessOfOnePass(const uint8_t* image, const TuneSummary& summary) {
    // The same guard as in lengthText, so a tune whose length is unknown has an unknown loudness
    // too and no session is built for it.
    if (summary.tickRate <= 0) {
        return "unknown";
    }
    RenderSession session(image, RenderOptions{});
    // The lambda holds the session by reference, which is sound because describeLoudness returns
    // its text before the session goes out of scope. It pulls the sound block by block, so the
    // whole pass need not be held in memory here.
    return describeLoudness(
        [&session](float* out, size_t frames) { return session.render(out, frames); },
        "(one pass)");
}

}  // namespace

int infoCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {});
    // Help is answered before a refusal is looked at, so a command line with both prints the usage
    // and succeeds.
    if (options.help) {
        std::fputs(infoUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("info", options.refusal.reason);
    }
    // No argument leaves the name empty, which selects the built-in tune.
    const TakenInput tune = readInput(options.file);
    if (tune.refusal) {
        sayLine("fmtune info: %s\n", tune.refusal.reason.c_str());
        return exitFailed;
    }
    // A log has no tune image to summarize, so it must leave here before anything below reads
    // tune.image.
    if (tune.isLog()) {
        return infoLog(tune);
    }
    const TuneSummary summary = summarizeTune(tune.image.data());
    std::printf("tune:         %s\n", printable(tune.name).c_str());
    std::printf("signature:    %s\n", printable(summary.signature).c_str());
    const TuneCredits credits = readTuneCredits(tune.image.data());
    // The emptiness test is on the raw text, before it is made printable. The temporary string
    // behind c_str() lives until the end of the printf call, which is long enough.
    std::printf("title:        %s\n",
                credits.title.empty() ? "(none)" : printable(credits.title).c_str());
    std::printf("author:       %s\n",
                credits.author.empty() ? "(none)" : printable(credits.author).c_str());
    std::printf("speed:        %u ticks per line\n", summary.speed);
    std::printf("tick rate:    %s\n", tickRateText(summary).c_str());
    std::printf("slow timing:  %s\n", summary.slowTiming ? "yes" : "no");
    std::printf("instruments:  %zu\n", summary.instruments.size());
    for (const InstrumentSummary& instrument : summary.instruments) {
        std::printf("   %s  %-24s  %s%s\n", instrumentText(instrument.number).c_str(),
                    printable(instrument.name).c_str(), algorithmText(instrument).c_str(),
                    instrument.hasRiff ? "  riff" : "");
    }
    std::printf("order list:   %s\n", orderListText(summary.orders).c_str());
    std::printf("patterns:     %s\n", numberList(summary.patterns).c_str());
    std::printf("riffs:        %s\n", riffList(summary.riffs).c_str());
    // This line and the next are worked out by running the tune, while those above come from its
    // stored facts, so they take the longest.
    std::printf("length:       %s\n", lengthText(tune.image.data(), summary).c_str());
    std::printf("loudness:     %s\n", loudnessOfOnePass(tune.image.data(), summary).c_str());
    return exitOk;
}
