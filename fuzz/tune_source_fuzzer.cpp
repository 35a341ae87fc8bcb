// Arbitrary bytes as tune source. Whatever builds must be an image the structural check accepts
// (the builder checks what it writes, so a fault here is the builder's); whatever the builder
// refuses must be refused at a place in the text with one line that says why. An image that
// dumps back to source must build from that source to the same bytes, so the printer and the
// parser agree on every image the fuzzer reaches.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "authoring/tune_authoring.h"
#include "player/tune_check.h"

namespace {

void requireOneLine(const std::string& text) {
    if (text.empty() || text.find('\n') != std::string::npos ||
        text.find('\r') != std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const authoring::BuildResult built = authoring::buildTune(source, "fuzz.tune");
    if (built.refusal) {
        requireOneLine(built.refusal.reason);
        if (built.refusal.line < 1 || built.refusal.column < 1 || !built.image.empty()) {
            std::abort();
        }
        return 0;
    }
    if (!checkTuneImage(built.image.data(), built.image.size()).accepted) {
        std::abort();
    }
    for (const authoring::SourceWarning& warning : built.warnings) {
        requireOneLine(warning.text);
    }
    const authoring::DumpResult dumped =
        authoring::dumpTune(built.image.data(), built.image.size());
    if (dumped.refusal) {
        return 0;
    }
    const authoring::BuildResult again = authoring::buildTune(dumped.source, "dumped.tune");
    if (again.refusal || again.image != built.image) {
        std::abort();
    }
    return 0;
}
