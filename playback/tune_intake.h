// Tune images from outside, taken in the same way by every host: the structural check first, and
// the lines a user reads when an image is refused, worded in this one place so that the command
// line and the page cannot come to say different things about the same file.
#ifndef FMTUNE_PLAYBACK_TUNE_INTAKE_H
#define FMTUNE_PLAYBACK_TUNE_INTAKE_H

#include <cstdint>
#include <string>
#include <vector>

struct TakenImage {
    std::vector<uint8_t> image;  // checked; empty when refused
    std::string error;           // "NAME: not a playable tune: REASON (offset 0xN)"; empty if taken
    // What an accepted image holds that can never be heard, one line each; such an image still
    // plays. The check finds nothing of the kind yet; the hosts already pass the list on.
    std::vector<std::string> warnings;
};

// `name` is how the user knows the bytes: a path on the command line, a file name in the page.
TakenImage takeTuneImage(std::vector<uint8_t> bytes, const std::string& name);

// "NAME: REASON" when a checked image's tick rate cannot be played; empty when it can.
std::string tickRateProblem(const uint8_t* image, const std::string& name);

#endif
