// Tags that can only be known once a FLAC file's audio is written, such as its ReplayGain: a copy
// of the file with its comment block replaced by one holding them. FLAC keeps its metadata ahead
// of the audio, and libsndfile writes that block first, with no room to spare.
#ifndef FMTUNE_HOST_NATIVE_FILES_FLAC_TAGS_H
#define FMTUNE_HOST_NATIVE_FILES_FLAC_TAGS_H

#include <string>
#include <vector>

#include "outcome/refusal.h"

class OutputFile;

// Copies the finished FLAC file open on `source` into `target` (created, not committed), its
// Vorbis comment block replaced by `comments` ("KEY=value" each) after the library's own
// vendor string. On failure `error` says why.
Refusal copyFlacWithComments(int source, OutputFile& target,
                             const std::vector<std::string>& comments);

#endif
