// Tune images from outside, taken in the same way by every host: the structural check first, and
// the lines a user reads when an image is refused, worded in this one place so that the command
// line and the page cannot come to say different things about the same file.
#ifndef FMTUNE_PLAYBACK_INTAKE_TUNE_INTAKE_H
#define FMTUNE_PLAYBACK_INTAKE_TUNE_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

struct TakenImage {
    std::vector<uint8_t> image;  // checked; empty when refused
    Refusal refusal;             // "NAME: not a playable tune: REASON (offset 0xN)"
    // What an accepted image holds that can never be heard, one line each (see warningLines);
    // such an image still plays.
    std::vector<std::string> warnings;
};

struct TuneCheck;
// The check's warnings as lines "REASON at offset 0x1c", with a last line that counts the
// warnings the check found but did not keep.
std::vector<std::string> warningLines(const TuneCheck& check);

// `name` is how the user knows the bytes: a path on the command line, a file name in the page.
TakenImage takeTuneImage(std::vector<uint8_t> bytes, const std::string& name);

// "NAME: REASON" when a checked image's tick rate cannot be played; no refusal when it can.
Refusal tickRateRefusal(const uint8_t* image, const std::string& name);

struct TakenLog {
    RegisterLog log;
    Refusal refusal;  // "NAME: not a readable register log: REASON (offset 0xN)"
};

// Reads an uncompressed VGM or DOSBox capture. `inflated`: the bytes came out of a gzip file, in
// which only a VGM file is taken, and offsets are said to be of the inflated data.
// The log keeps the bytes.
TakenLog takeRegisterLog(std::vector<uint8_t> bytes, const std::string& name, bool inflated);

// "NAME: not a readable register log: REASON", for what goes wrong before a reader sees the bytes.
Refusal unreadableLog(const std::string& name, const std::string& reason);
// " (offset 0x1a2)", or " (offset 0x1a2 of the inflated data)".
std::string logOffsetText(size_t offset, bool inflated);

#endif
