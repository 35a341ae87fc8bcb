// Where notes start in a recording, and how well two recordings of the same music agree on it:
// spectral-flux onsets, and a match of two onset lists after the best alignment by a constant
// offset and tempo (two machines' clocks drift apart by a fraction of a percent).
#ifndef FMTUNE_TESTS_SUPPORT_ONSETS_H
#define FMTUNE_TESTS_SUPPORT_ONSETS_H

#include <cstddef>
#include <vector>

namespace onsets {

// Onset times in seconds of mono audio at `sampleRate`: peaks of the positive change of the
// log-compressed spectrum (1024-point frames every 5.8 ms) that stand out from their
// surroundings, at least 50 ms apart.
std::vector<double> detect(const std::vector<float>& mono, double sampleRate);

struct Match {
    double offset = 0;  // seconds: a time t of the second list is t * tempo + offset in the first
    double tempo = 1;
    size_t firstCount = 0;  // onsets of each list inside the span both cover
    size_t secondCount = 0;
    size_t matched = 0;  // pairs within the tolerance, one to one
    double firstShare() const { return firstCount ? double(matched) / double(firstCount) : 0; }
    double secondShare() const { return secondCount ? double(matched) / double(secondCount) : 0; }
};

// The alignment of `second` onto `first` that pairs the most onsets within `tolerance`
// seconds, the tempo searched within +-maxTempoError and the offset within +-maxOffset.
Match align(const std::vector<double>& first, double firstLength, const std::vector<double>& second,
            double secondLength, double tolerance = 0.030, double maxTempoError = 0.004,
            double maxOffset = 5.0);

}  // namespace onsets

#endif
