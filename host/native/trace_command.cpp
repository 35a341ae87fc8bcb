/*
 * Runs the trace subcommand: it reads the arguments, picks the built-in image or a file that
 * readTuneFile has checked, and has traceTune write the register log to stdout. Arguments are
 * settled before a file is opened, so a usage mistake is reported ahead of a bad file. Complaints
 * go to stderr, which keeps them out of the trace.
 */
#include <cstdio>
#include <cstdlib>

#include "host/native/commands.h"
#include "host/native/register_trace.h"
#include "host/native/tune_file.h"
#include "tune/builtin_tune.h"

namespace {

const char traceUsage[] =
    "usage: fmtune trace [IMAGE_FILE] --ticks N\n"
    "\n"
    "Checks the tune image (the built-in tune when no file is given), loads it and ticks it\n"
    "N times, printing every register write:\n"
    "  0 RRR VV    a write made by load (its reset included)\n"
    "  t RRR VV    a write made during tick t (t = 1..N)\n"
    "  t end B     the end of tick t; B is 1 when tick reported the tune repeated, else 0\n"
    "RRR is the register in 3 lowercase hex digits, VV the value in 2.\n"
    "A file that fails the check gets its reason on stderr and exit status 1.\n";

bool parseCount(const std::string& text, uint32_t& count) {
    // Ten digits is the length of 4294967295, and ten nines still fit 64 bits, so strtoull cannot
    // overflow. 4294967296 passes here and is stopped by the range check below. count is untouched
    // on failure.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull) {
        return false;
    }
    count = static_cast<uint32_t>(value);
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "fmtune trace: %s\n\n%s", message.c_str(), traceUsage);
    return exitUsage;
}

}  // namespace

int traceCommand(const Arguments& args) {
    std::string path;
    // Kept apart from ticks because 0 is a valid count.
    bool haveTicks = false;
    uint32_t ticks = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(traceUsage, stdout);
            return exitOk;
        }
        if (arg == "--ticks" || arg.rfind("--ticks=", 0) == 0) {
            std::string value;
            if (arg == "--ticks") {
                if (i + 1 >= args.size()) {
                    return usageError("--ticks needs a number");
                }
                // Consumes the next argument whatever it looks like, so --ticks --help is refused
                // as a bad number.
                value = args[++i];
            } else {
                // 8 is the length of "--ticks="; an empty rest fails parseCount.
                value = arg.substr(8);
            }
            if (!parseCount(value, ticks)) {
                return usageError("--ticks takes a whole number 0..4294967295, not '" + value +
                                  "'");
            }
            haveTicks = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            return usageError("more than one image file");
        }
    }
    if (!haveTicks) {
        return usageError("--ticks N is required");
    }
    if (path.empty()) {
        traceTune(builtinTuneImage, ticks, stdout);
        // A full disk may show only when the buffer is written out, so the flush comes before
        // ferror.
        std::fflush(stdout);
        return std::ferror(stdout) ? exitFailed : exitOk;
    }
    const TuneFile file = readTuneFile(path);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune trace: %s\n", file.error.c_str());
        return exitFailed;
    }
    traceTune(file.image.data(), ticks, stdout);
    std::fflush(stdout);
    return std::ferror(stdout) ? exitFailed : exitOk;
}
