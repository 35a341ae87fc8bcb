// fmtune: the native front end. Dispatches to one subcommand per file; play is the default, so
// that a file or play's options may come first.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/native/commands/commands.h"
#include "host/native/commands/fmtune_version.h"
#include "host/native/files/standard_streams.h"

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Arguments& args);
};

const Command commands[] = {
    {"play", "play a tune on the audio device (the default command)", playCommand},
    {"edit", "edit tune source on a tracker's grid, hearing it as you go", editCommand},
    {"render", "render a tune to a WAV or FLAC file", renderCommand},
    {"export", "write a tune's register writes as a VGM file", exportCommand},
    {"info", "describe a tune: header, instruments, orders, length", infoCommand},
    {"check", "run the structural check on a tune file", checkCommand},
    {"trace", "print the register writes of loading and ticking a tune", traceCommand},
    {"build", "compile tune source text to a tune image", buildCommand},
    {"dump", "print a tune image as tune source text", dumpCommand},
    {"image", "write the built-in tune's image to a file", imageCommand},
    {"midi", "list the MIDI ports --midi can name", midiCommand},
    {"bank", "list, convert, hear and take instruments of bank files; extract them from logs",
     bankCommand},
};

void printUsage(std::FILE* out) {
    std::fputs(
        "usage: fmtune [COMMAND [ARGS...]]\n"
        "       fmtune FILE [PLAY OPTIONS...]\n"
        "       fmtune --version\n"
        "\n"
        "Without a command, plays the built-in tune; with a file in its place, plays the file\n"
        "(as fmtune play FILE). A file named as a command is run as that command: write\n"
        "./NAME to play it.\n"
        "\n"
        "commands:\n",
        out);
    for (const Command& command : commands) {
        std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
    }
    std::fputs("\n'fmtune COMMAND --help' describes one command.\n", out);
}

// Whatever a command wrote to standard output must have arrived: a full disk or a closed pipe
// is a failure with its reason, for every command alike.
int withOutputChecked(const char* name, int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    // The write that failed may have been an earlier one; its errno still stands unless
    // something since has failed in another way.
    const int reason = errno == ENOSPC || errno == EPIPE || errno == EIO || errno == EFBIG ||
                               errno == EDQUOT || errno == EBADF
                           ? errno
                           : 0;
    const char* why = standardOutputClosed() ? "it is closed"
                      : reason != 0          ? std::strerror(reason)
                                             : nullptr;
    sayLine("fmtune %s: cannot write standard output%s%s\n", name, why != nullptr ? ": " : "",
            why != nullptr ? why : "");
    return exitFailed;
}

// "fmtune 0.1.0 (git 26f0968a1b2c)": the revision is left out of a build made outside a checkout.
void printVersion() {
    if (FMTUNE_REVISION[0] != '\0') {
        std::printf("fmtune %s (git %s)\n", FMTUNE_VERSION, FMTUNE_REVISION);
    } else {
        std::printf("fmtune %s\n", FMTUNE_VERSION);
    }
}

// What play takes in a command's place: a file that is there (or one that is there but cannot be
// looked at, whose reason play gives), standard input as "-", or one of play's options.
bool playsInstead(const char* name) {
    if (name[0] == '-') {
        return true;
    }
    struct stat status {};
    return ::stat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    // With nothing to do, do what the DOS program does: play the built-in tune.
    if (argc < 2) {
        return withOutputChecked("play", playCommand(Arguments()));
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        printUsage(stdout);
        return withOutputChecked("help", exitOk);
    }
    if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "-V") == 0) {
        printVersion();
        return withOutputChecked("--version", exitOk);
    }
    for (const Command& command : commands) {
        if (std::strcmp(name, command.name) == 0) {
            return withOutputChecked(command.name, command.run(Arguments(argv + 2, argv + argc)));
        }
    }
    if (playsInstead(name)) {
        return withOutputChecked("play", playCommand(Arguments(argv + 1, argv + argc)));
    }
    sayLine("fmtune: '%s' is no command, and no file of that name is there", name);
    std::fputs("Try 'fmtune --help' for more information.\n", stderr);
    return exitUsage;
}
