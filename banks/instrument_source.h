// Bank instruments as tune source: an instrument section each, as the dumper prints one, with
// comment lines above it saying where it came from and what of it was left behind, ready to
// paste into a tune or to stand alone as a source of instruments.
#ifndef FMTUNE_BANKS_INSTRUMENT_SOURCE_H
#define FMTUNE_BANKS_INSTRUMENT_SOURCE_H

#include <string>
#include <vector>

#include "authoring/tune_model.h"

namespace banks {

// "; from genmidi.op2 30 (program 29)" and "; dropped: note_offset=-12, fine_tune=130" (when it
// dropped anything), as safe comment text whatever bytes the origin and the fields hold.
std::vector<std::string> originComments(const std::string& origin,
                                        const std::vector<std::string>& dropped);

// One section's lines, from its header line: the record's number says which instrument it is.
std::vector<std::string> sectionLines(const authoring::Instrument& record);

struct SourceInstrument {
    authoring::Instrument record;  // numbered
    std::vector<std::string> comments;
};

// The sections, each after its comments, a blank line between, ended by a line feed.
std::string instrumentSource(const std::vector<SourceInstrument>& instruments);

}  // namespace banks

#endif
