// fmtune info of a register log: what kind of log it is, for which chip, how long it plays and
// where it loops, and its tag.
#include <cstdio>
#include <string>

#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/files/loudness_target.h"
#include "outcome/shown_text.h"
#include "playback/model/log_play_model.h"
#include "playback/timing/tune_timing.h"

namespace {

// Tag texts come from the file: shown as a terminal may show them.
std::string shown(const std::string& text) {
    return shownText(text);
}

// The digits are stored as hexadecimal, so printing in hex gives them back: 0x0171 becomes "1.71",
// and the two-digit minimum keeps 0x0101 as "1.01".
std::string versionText(uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", version >> 8, version & 0xFF);
    return text;
}

std::string hardwareText(const RegisterLog& log) {
    // The two versions number the hardware types differently.
    static const char* const version1[] = {"OPL2", "OPL3", "dual OPL2"};
    static const char* const version2[] = {"OPL2", "dual OPL2", "OPL3"};
    // The high byte is the major version, so 0x200 is 2.0 and takes the second table. Type 1 is
    // thus OPL3 in an older capture and dual OPL2 from 2.0 on.
    const char* const* names = log.version >= 0x200 ? version2 : version1;
    // The remainder keeps the index within the three names for any type the file holds. The number
    // beside it is printed as read.
    return std::to_string(log.hardwareType) + " (" + names[log.hardwareType % 3] + ")";
}

// Expects frames at the model's frame rate, not the log's own time units; callers convert with
// logFrame first.
std::string framesText(uint64_t frames) {
    return std::to_string(frames) + " frames, " +
           formatDuration(static_cast<double>(frames) / LogPlayModel::frameRate, true);
}

}  // namespace

int infoLog(const TakenInput& file) {
    const RegisterLog& log = file.log;
    // Every format other than VGM is described below as a DOSBox capture.
    const bool vgm = log.format == RegisterLog::Format::Vgm;
    std::printf("log:          %s\n", shown(file.name).c_str());
    if (vgm) {
        std::printf("format:       VGM %s%s\n", versionText(log.version).c_str(),
                    file.compressed ? ", gzip'd" : "");
        // A clock of zero means the header gives none, so words are shown instead of "0 Hz".
        std::string clock = log.clock != 0 ? std::to_string(log.clock) + " Hz" : "not given";
        std::printf("chip:         %s (%s clock %s)\n", chipName(log.chip),
                    log.chip == RegisterLog::Chip::Opl3 ? "YMF262" : "YM3812", clock.c_str());
    } else {
        // Here the version bytes are printed in decimal, unlike the VGM version above.
        std::printf("format:       DOSBox raw OPL capture %u.%u, hardware type %s\n",
                    log.version >> 8, log.version & 0xFF, hardwareText(log).c_str());
        std::printf("chip:         %s (%s)\n", chipName(log.chip),
                    log.chip == RegisterLog::Chip::Opl3 ? "it writes the second bank"
                                                        : "it writes only the first bank");
    }
    std::printf("length:       %s at %u Hz\n",
                framesText(logFrame(log.length, log.timeRate)).c_str(), LogPlayModel::frameRate);
    if (log.looped) {
        // The loop point is turned into frames before the subtraction, so start and pass add up to
        // the length printed above. A log of 480000 frames looping from 120000 has passes of
        // 360000.
        const uint64_t from = logFrame(log.loopTime, log.timeRate);
        std::printf(
            "loop:         from frame %llu (%s), %s a pass\n",
            static_cast<unsigned long long>(from),
            formatDuration(static_cast<double>(from) / LogPlayModel::frameRate, true).c_str(),
            framesText(logFrame(log.length, log.timeRate) - from).c_str());
    } else {
        std::printf("loop:         none\n");
    }
    // The line is left open, so the count of skipped commands can follow; the newline comes after
    // it in either case.
    std::printf("writes:       %zu", log.writeCount);
    if (log.skippedCommands != 0) {
        std::printf(" (%zu commands for other chips skipped)", log.skippedCommands);
    }
    std::printf("\n");
    // A model of its own plays the log for the measuring, and the lambda below holds it by
    // reference until the text is made.
    LogPlayModel once(log, 0);
    std::printf("loudness:     %s\n", describeLoudness(
                                          [&once](float* out, size_t frames) {
                                              // Zero frames tell the measuring that the log has
                                              // ended, and a finished model is not asked to render
                                              // again.
                                              return once.finished() ? size_t{0}
                                                                     : once.render(out, frames);
                                          },
                                          "(once through)")
                                          .c_str());
    // The tag lines are printed for VGM alone; a capture ends with its loudness, without a row of
    // "(none)".
    if (vgm) {
        const auto tag = [](const std::string& text) {
            return text.empty() ? std::string("(none)") : shown(text);
        };
        std::printf("title:        %s\n", tag(log.title).c_str());
        std::printf("game:         %s\n", tag(log.game).c_str());
        std::printf("author:       %s\n", tag(log.author).c_str());
    }
    return exitOk;
}
