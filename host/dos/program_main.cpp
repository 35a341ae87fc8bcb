/*
 * Turns the parsed command line into one action and an exit status: play the built-in tune, play a
 * file, or print the usage text.
 */
#include "host/dos/command_line.h"
#include "host/dos/console_text.h"
#include "host/dos/platform.h"
#include "host/dos/program_driver.h"
#include "host/dos/tune_file_reader.h"
#include "tune/builtin_tune.h"

namespace {

constexpr int exitFailed = 1;

void writeUsage() {
    writeText("usage: FMTUNE [FILE]");
    writeLineEnd();
    writeText("Plays the tune image FILE (at most ");
    // Asked of the platform at run time, so the printed limit follows the room this build really
    // has.
    writeDecimal(tuneFileCapacity());
    writeText(" bytes), or the built-in tune without one.");
    writeLineEnd();
    writeText("A key ends playback; so does the tune coming round to its start.");
    writeLineEnd();
}

}  // namespace

extern "C" int programMain() {
    const CommandLine line = readCommandLine();
    switch (line.kind) {
        case CommandLine::BuiltInTune:
            return playTune(builtinTuneImage);
        case CommandLine::Usage:
            writeUsage();
            return 0;
        case CommandLine::TooManyArguments:
            writeText("FMTUNE: one tune file at most");
            writeLineEnd();
            writeUsage();
            // The same usage text as for /?, but with status 1, so a batch file can tell the error
            // from a request for help.
            return exitFailed;
        case CommandLine::TuneFile:
            break;
    }
    const uint8_t* image = readTuneFile(line.file);
    // Without an image the program ends before playTune touches the chip, the break vector or the
    // timer.
    if (image == nullptr) {
        return exitFailed;
    }
    return playTune(image);
}
