#include "host/web/file_intake.h"

#include <utility>

#include "authoring/tune_authoring.h"
#include "playback/intake/tune_intake.h"

namespace {

// Source is text: tabs, line ends and printable bytes only (UTF-8 in strings and comments is
// fine). Every tune image holds control bytes in its header and blocks, so a corrupt image is
// still taken as an image and gets the check's reason rather than a parser's.
bool looksLikeText(const uint8_t* bytes, size_t size) {
    if (size == 0) {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) {
            return false;
        }
    }
    return true;
}

// The command line's two refusals in its order: the structural check, then the tick rate.
void takeImage(std::vector<uint8_t> bytes, const std::string& name, Intake& intake) {
    TakenImage taken = takeTuneImage(std::move(bytes), name);
    if (!taken.error.empty()) {
        intake.error = std::move(taken.error);
        return;
    }
    intake.error = tickRateProblem(taken.image.data(), name);
    if (intake.error.empty()) {
        intake.image = std::move(taken.image);
        intake.warnings = std::move(taken.warnings);
    }
}

}  // namespace

IntakeKind sniffKind(const uint8_t* bytes, size_t size) {
    if (logKindOf(bytes, size) != LogKind::NotALog) {
        return IntakeKind::RegisterLog;
    }
    return looksLikeText(bytes, size) ? IntakeKind::TuneSource : IntakeKind::TuneImage;
}

Intake takeFile(const uint8_t* bytes, size_t size, const std::string& name, bool inflated) {
    Intake intake;
    intake.kind = inflated ? IntakeKind::RegisterLog : sniffKind(bytes, size);
    switch (intake.kind) {
        case IntakeKind::RegisterLog: {
            if (!inflated && logKindOf(bytes, size) == LogKind::Gzip) {
                // The page inflates before it gets here; gzip inside gzip is not a log.
                intake.error = unreadableLog(name, "gzip'd, but not a VGM file");
                break;
            }
            TakenLog taken =
                takeRegisterLog(std::vector<uint8_t>(bytes, bytes + size), name, inflated);
            intake.error = taken.error;
            if (intake.error.empty()) {
                intake.image = std::move(taken.log.bytes);
            }
            break;
        }
        case IntakeKind::TuneSource: {
            const std::string text(reinterpret_cast<const char*>(bytes), size);
            // The compiler words its FILE:LINE:COL lines itself, for fmtune build and the page.
            authoring::BuildResult built = authoring::buildTune(text, name);
            if (!built.ok) {
                intake.error = built.error;
                break;
            }
            takeImage(std::move(built.image), name, intake);
            break;
        }
        case IntakeKind::TuneImage:
            takeImage(std::vector<uint8_t>(bytes, bytes + size), name, intake);
            break;
    }
    return intake;
}
