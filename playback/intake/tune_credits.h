// The title and the author a tune image carries. The header's description holds them, which the
// player never reads: its first line is the title, and the text after a line feed the author.
// Tune source writes them so ('title', 'author'); an image whose description is one line has a
// title and no author.
#ifndef FMTUNE_PLAYBACK_INTAKE_TUNE_CREDITS_H
#define FMTUNE_PLAYBACK_INTAKE_TUNE_CREDITS_H

#include <cstdint>
#include <string>

struct TuneCredits {
    std::string title;   // empty when the tune has none
    std::string author;  // empty when the tune has none
};

TuneCredits creditsOf(const std::string& description);

// The image must have passed the structural check.
TuneCredits readTuneCredits(const uint8_t* image);

#endif
