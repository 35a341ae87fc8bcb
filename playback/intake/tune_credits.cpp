/*
 * Finds the description behind the header's optional two-byte rate field and splits it at the
 * first line feed.
 */
#include "playback/intake/tune_credits.h"

#include "player/tune_image.h"

TuneCredits creditsOf(const std::string& description) {
    TuneCredits credits;
    const size_t separator = description.find('\n');
    // Without a line feed the separator is npos, so the title takes the whole text; further line
    // feeds stay in the author.
    credits.title = description.substr(0, separator);
    if (separator != std::string::npos) {
        credits.author = description.substr(separator + 1);
    }
    return credits;
}

TuneCredits readTuneCredits(const uint8_t* image) {
    using namespace tune_image;
    const bool rateField = (image[flagsOffset] & flagRateField) != 0;
    const auto* description =
        reinterpret_cast<const char*>(image + rateFieldOffset + (rateField ? 2 : 0));
    return creditsOf(description);  // the check has found its 0 byte
}
