// Whatever a user hands fmtune, a file named on the command line or one dropped on the page,
// becomes a tune or a register log here, or one line saying why not, by one rule, so that every
// command and the page say the same of the same bytes:
//   - a register log when its first bytes say so: "Vgm " (VGM), "DBRAWOPL" (DOSBox capture), or
//     1F 8B (gzip: the host inflates it, and inside only a VGM file is taken);
//   - tune source when its name ends in ".tune", or when it is text whose first word starts a
//     section ("tune", "instrument", "order", "pattern", "riff"); a .tune file that is not text
//     gets the source's own error at the byte that is not;
//   - else a tune image, which the structural check takes or refuses; one it refuses whose first
//     bytes are a sound file's is said to be that (host/common/audio_signature.h).
// An empty file is none of them and is refused as such, by every command alike.
#ifndef FMTUNE_HOST_COMMON_FILE_INTAKE_H
#define FMTUNE_HOST_COMMON_FILE_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/log_limits.h"
#include "playback/logs/register_log.h"

enum class InputKind : uint8_t { Image, Source, Log, Gzip };

InputKind kindOfInput(const uint8_t* bytes, size_t size, const std::string& name);

// The most each kind of input may hold, refused past it before more is read: an image all the
// format can address (its offsets are 16 bits), source far more than a whole image's dump needs,
// a log (plain, or gzip'd before and after inflating) what playback/logs/log_limits.h allows.
constexpr size_t maxImageBytes = size_t{64} << 10;
constexpr size_t maxSourceBytes = size_t{4} << 20;

// How many first bytes tell an input's limit: a host reads these, asks inputLimit, and reads on
// only within it.
constexpr size_t inputPeekBytes = 64;

// The most an input starting with `first` (its first inputPeekBytes, or all) and called `name` may
// hold: a reader reads at most this plus one byte.
size_t inputLimit(const uint8_t* first, size_t size, const std::string& name);

// "NAME: too large: ..." for an input past its limit; `size` when it is known (a regular file's),
// else 0.
Refusal tooLarge(const std::string& name, uint64_t size, size_t limit);
// The refusal of an input past its limit, told by its first bytes: a sound file (a WAV, say) is
// named as one, since it is far more likely than a tune too large; anything else is tooLarge.
Refusal pastLimit(const uint8_t* first, size_t firstSize, const std::string& name, uint64_t size,
                  size_t limit);

struct TakenInput {
    InputKind kind = InputKind::Image;
    std::string name;            // as the user knows it: a path, a file name, "built-in tune"
    std::vector<uint8_t> image;  // a tune: the checked image, built first from source
    RegisterLog log;             // a log: as its reader read it
    bool compressed = false;     // the log came gzip'd
    // What a taken tune holds that can never be heard, or asks for and lacks, one line each as
    // it is printed ("NAME: warning: ..." or "FILE:LINE:COL: warning: ..."); it still plays.
    std::vector<std::string> warnings;
    // Rows a beat as tune source says it, for the views' beat rows; 0 when it does not (an image
    // never does).
    uint8_t beatRows = 0;
    Refusal refusal;

    bool isLog() const { return kind == InputKind::Log || kind == InputKind::Gzip; }
};

// `inflated`: the bytes came out of a gzip file the host inflated.
TakenInput takeInput(std::vector<uint8_t> bytes, const std::string& name, bool inflated = false);

// The built-in tune, taken as any tune is.
TakenInput builtInTune();

#endif
