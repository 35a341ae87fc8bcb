// Checks a DOSBox raw OPL capture of FMTUNE.COM playing the built-in tune.
//
//   dos_dro_capture_check CAPTURE.dro TRACE_FILE [--min-seconds S]
//
// TRACE_FILE is `fmtune trace --ticks N` of the built-in tune, long enough to reach past the
// capture's end. The capture must read as a version 2.0 capture of an OPL3 with hardware type
// 1, last at least S seconds (default 2) after its start, and match the trace (see
// capture_match.h).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "playback/logs/log_cursor.h"
#include "playback/logs/register_log.h"
#include "tests/host/dos/capture_match.h"

namespace {

bool readFile(const char* path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "FAIL: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--min-seconds")) {
        std::fprintf(stderr, "usage: %s CAPTURE.dro TRACE_FILE [--min-seconds S]\n", argv[0]);
        return 2;
    }
    const double minSeconds = argc == 5 ? std::atof(argv[4]) : 2.0;

    std::string bytes;
    if (!readFile(argv[1], bytes)) {
        return fail(std::string("cannot read ") + argv[1]);
    }
    RegisterLog log;
    const Refusal refusal = readRegisterLog(std::vector<uint8_t>(bytes.begin(), bytes.end()), log);
    if (refusal) {
        return fail("the reader refuses the capture at byte " + std::to_string(refusal.offset) +
                    ": " + refusal.reason);
    }
    std::vector<LogWrite> writes;
    for (LogCursor cursor(log); !cursor.atEnd(); cursor.advance()) {
        writes.push_back(cursor.write());
    }
    std::printf("capture: version %u.%u, hardware type %u, %s, %zu writes, %.2f s\n",
                log.version >> 8, log.version & 0xFFu, log.hardwareType, chipName(log.chip),
                writes.size(), static_cast<double>(log.length) / log.timeRate);
    if (log.format != RegisterLog::Format::Dro || log.version != 0x0200) {
        return fail("not a version 2.0 DOSBox capture");
    }
    // DOSBox marks its OPL3 mode with the type it also uses for two OPL2s; the second-bank
    // writes are what tell.
    if (log.hardwareType != 1 || log.chip != RegisterLog::Chip::Opl3) {
        return fail("expected hardware type 1 read as an OPL3");
    }

    std::string traceText;
    if (!readFile(argv[2], traceText)) {
        return fail(std::string("cannot read ") + argv[2]);
    }
    std::vector<TracedWrite> trace;
    std::string traceError;
    if (!parseTrace(traceText, trace, traceError)) {
        return fail(traceError);
    }

    const CaptureMatch match = matchCapture(writes, trace);
    if (!match.matched) {
        return fail(match.reason);
    }
    const uint64_t start = writes[match.openingWrites].time;
    const double seconds = static_cast<double>(log.length - start) / log.timeRate;
    std::printf(
        "opening state of %zu registers; the %zu writes after it are the trace's changes from "
        "tick %u (trace write %zu), %.2f s of it\n",
        match.openingWrites, match.laterWrites, match.traceTick, match.tracePlace, seconds);
    if (seconds < minSeconds) {
        return fail("the capture plays for less than " + std::to_string(minSeconds) + " s");
    }
    return 0;
}
