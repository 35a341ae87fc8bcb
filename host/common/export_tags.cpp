/*
 * Fills the tags of a VGM export from a tune image, taking the title and author from its credits
 * and the notes from its summary.
 */
#include "host/common/export_tags.h"

#include "playback/intake/tune_credits.h"
#include "playback/intake/tune_summary.h"

namespace {

std::string titleOf(const std::string& name, const TuneCredits& credits) {
    if (!credits.title.empty()) {
        return credits.title;
    }
    std::string title = name;
    const size_t slash = title.rfind('/');
    if (slash != std::string::npos) {
        title.erase(0, slash + 1);
    }
    // Only the last extension goes: "songs/a.b.tune" gives "a.b". A dot in first place is kept,
    // since cutting there would leave no title.
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        title.erase(dot);
    }
    return title;
}

}  // namespace

vgm::Tags exportTags(const uint8_t* image, const std::string& name) {
    const TuneSummary summary = summarizeTune(image);
    const TuneCredits credits = readTuneCredits(image);
    vgm::Tags tags;
    tags.title = titleOf(name, credits);
    tags.author = credits.author;
    tags.notes = "speed " + std::to_string(summary.speed) + ", " +
                 std::to_string(summary.tickRate) + " ticks per second";
    return tags;
}
