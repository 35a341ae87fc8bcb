#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "authoring/tune_authoring.h"
#include "host/native/atomic_file.h"
#include "host/native/commands.h"

namespace {

const char buildUsage[] =
    "usage: fmtune build SOURCE_FILE -o IMAGE_FILE\n"
    "\n"
    "Compiles tune source text (see docs/tune-source.md) to a tune image.\n"
    "A fault in the source is reported as FILE:LINE:COLUMN: expected ... on stderr,\n"
    "with exit status 1 and no image written.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "fmtune build: %s\n\n%s", message.c_str(), buildUsage);
    return exitUsage;
}

}  // namespace

int buildCommand(const Arguments& args) {
    std::string source;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(buildUsage, stdout);
            return exitOk;
        }
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size())
                return usageError(arg + " needs a file name");
            output = args[++i];
        } else if (arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
        } else if (!arg.empty() && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else if (source.empty()) {
            source = arg;
        } else {
            return usageError("more than one source file");
        }
    }
    if (source.empty())
        return usageError("no source file given");
    if (output.empty())
        return usageError("-o IMAGE_FILE is required");

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fmtune build: %s: cannot open: %s\n", source.c_str(),
                     std::strerror(errno));
        return exitFailed;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "fmtune build: %s: cannot read\n", source.c_str());
        return exitFailed;
    }
    const authoring::BuildResult result = authoring::buildTune(text.str(), source);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return exitFailed;
    }
    const std::string error = writeFileAtomically(output, result.image);
    if (!error.empty()) {
        std::fprintf(stderr, "fmtune build: %s\n", error.c_str());
        return exitFailed;
    }
    return exitOk;
}
