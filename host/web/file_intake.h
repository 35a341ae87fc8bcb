// Everything the page is handed (a picked or dropped file) becomes a checked tune image here, or
// one line that says why not, worded as the command line words it. What a file is, is told by its
// first bytes, so that another kind of file is one more case below.
#ifndef FMTUNE_HOST_WEB_FILE_INTAKE_H
#define FMTUNE_HOST_WEB_FILE_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class IntakeKind : uint8_t { TuneImage, TuneSource, RegisterLog };

struct Intake {
    IntakeKind kind = IntakeKind::TuneImage;
    // A tune: the checked image, with a playable tick rate. A log: its plain (inflated) bytes,
    // which read without error. Empty on failure.
    std::vector<uint8_t> image;
    std::string error;                  // "NAME: reason"; empty when taken
    std::vector<std::string> warnings;  // about a taken image, shown beside it
};

IntakeKind sniffKind(const uint8_t* bytes, size_t size);

// `inflated`: the page has already inflated a gzip file to these bytes, as the page does, since
// the browser has its own inflater.
Intake takeFile(const uint8_t* bytes, size_t size, const std::string& name, bool inflated);

#endif
