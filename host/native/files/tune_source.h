// The tune a command works on: a checked tune image, a tune source built on the spot, or the
// built-in tune when none is named.
#ifndef FMTUNE_HOST_NATIVE_FILES_TUNE_SOURCE_H
#define FMTUNE_HOST_NATIVE_FILES_TUNE_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

struct TuneSource {
    std::vector<uint8_t> image;
    std::string name;         // the file name, or "built-in tune"
    bool fromSource = false;  // the file held source text, built into `image`
    // One line: file name, reason and offset, or FILE:LINE:COLUMN: reason for a source that does
    // not build; empty when loaded.
    std::string error;
};

TuneSource loadTuneSource(const std::string& path);

// The file's bytes as a tune: text is taken as tune source and built, anything else as an image.
TuneSource tuneFromBytes(const std::vector<uint8_t>& bytes, const std::string& name);

// Tune source is text (tabs, line ends and printable bytes; UTF-8 in strings and comments is
// fine) named *.tune or starting with a section. Every whole tune image holds control bytes, so
// a corrupt image is still taken as an image and gets the check's reason rather than a parser's.
bool looksLikeTuneSource(const std::vector<uint8_t>& bytes, const std::string& name);

#endif
