#include "authoring/tune_authoring.h"

#include <algorithm>
#include <cstdio>

#include "authoring/channel_pairing.h"
#include "authoring/image_codec.h"
#include "authoring/source_parser.h"
#include "authoring/source_printer.h"
#include "player/tune_check.h"

namespace authoring {

BuildResult buildTune(const std::string& source, const std::string& fileName) {
    BuildResult result;
    ParsedSource parsed = parseSource(source);
    if (!parsed.refusal) {
        Landmarks landmarks;
        Bytes image = encodeImage(parsed.tune, &landmarks);
        const TuneCheck check = checkTuneImage(image.data(), image.size());
        if (check.accepted) {
            result.image = std::move(image);
            result.warnings = locateWarnings(parsed.tune, landmarks, check, fileName);
            // Before the line that counts what the check did not keep, when there is one.
            const auto end = !result.warnings.empty() && result.warnings.back().line == 0
                                 ? result.warnings.end() - 1
                                 : result.warnings.end();
            const std::vector<SourceWarning> unpaired = pairingWarnings(parsed.tune, fileName);
            result.warnings.insert(end, unpaired.begin(), unpaired.end());
            result.beatRows = parsed.tune.beatRows;
            return result;
        }
        // The parser bounds every field, so this is a fault of the compiler itself; say so
        // rather than write an image that no player should load.
        parsed.refusal =
            Refusal::atPlace(1, 1,
                             std::string("expected a source that compiles to a playable image; "
                                         "the compiled image fails the check: ") +
                                 check.reason);
    }
    const Refusal& fault = parsed.refusal;
    result.refusal = Refusal::atPlace(fault.line, fault.column,
                                      fileName + ":" + std::to_string(fault.line) + ":" +
                                          std::to_string(fault.column) + ": " + fault.reason);
    return result;
}

DumpResult dumpTune(const uint8_t* image, size_t size) {
    DumpResult result;
    const TuneCheck check = checkTuneImage(image, size);
    if (!check.accepted) {
        result.refusal = Refusal::at(check.offset, check.reason);
        return result;
    }
    std::string source = printSource(decodeImage(image, size));
    // Source holds what the player can hear; bytes it never reads, and records for lines past
    // 63 or out of line order, have no spelling in it. Such an image is not dumped rather than
    // dumped as a different one.
    const ParsedSource again = parseSource(source);
    const Bytes rebuilt = !again.refusal ? encodeImage(again.tune) : Bytes();
    if (rebuilt.size() != size || !std::equal(rebuilt.begin(), rebuilt.end(), image)) {
        size_t at = 0;
        while (at < size && at < rebuilt.size() && rebuilt[at] == image[at]) {
            ++at;
        }
        char offset[32];
        std::snprintf(offset, sizeof offset, "0x%x", static_cast<unsigned>(at));
        result.refusal = Refusal::at(
            at, std::string("tune source cannot express this image exactly: from offset ") +
                    offset + " on it holds bytes that source has no spelling for");
        return result;
    }
    result.source = std::move(source);
    return result;
}

}  // namespace authoring
