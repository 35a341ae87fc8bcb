/*
 * Finds note onsets in a recording and scores how well two onset lists line up. detect turns the
 * audio into one rise value per frame through spectralFlux, then keeps the peaks that pass its
 * tests as times in seconds. align works on two such lists: for every tempo tried it lets pairs of
 * onsets vote for an offset, counts real pairs around the winner, and keeps the best Match. Both
 * lists must be in ascending order, which detect's output is.
 */
#include "tests/support/onsets.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "tests/support/audio_analysis.h"

namespace onsets {

namespace {

constexpr size_t frameSize = 1024;
constexpr double hopSeconds = 0.0058;
constexpr double minimumGap = 0.050;

// Frames that do not fit whole are left out, so audio shorter than 1024 samples gives an empty
// result. The hop must be at least 1, or the loop would not advance.
std::vector<double> spectralFlux(const std::vector<float>& mono, size_t hop) {
    std::vector<double> window(frameSize);
    for (size_t i = 0; i < frameSize; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(frameSize - 1));
    }
    // With no frame before it, the first frame's rise is its whole spectrum; detect starts its
    // search at frame 1.
    std::vector<double> previous(frameSize / 2, 0.0);
    std::vector<double> flux;
    std::vector<std::complex<double>> data(frameSize);
    for (size_t start = 0; start + frameSize <= mono.size(); start += hop) {
        for (size_t i = 0; i < frameSize; ++i) {
            data[i] = {mono[start + i] * window[i], 0.0};
        }
        audio_analysis::fft(data);
        double rise = 0;
        for (size_t k = 1; k < frameSize / 2; ++k) {
            // Log compression lets quiet notes count beside loud ones.
            const double level = std::log1p(1000.0 * std::abs(data[k]));
            // Falling levels count as zero, so a note dying away cannot cancel another one
            // starting in the same frame.
            rise += std::max(0.0, level - previous[k]);
            previous[k] = level;
        }
        flux.push_back(rise);
    }
    return flux;
}

}  // namespace

std::vector<double> detect(const std::vector<float>& mono, double sampleRate) {
    // At 44100 Hz this is 256 samples, and the quarter second in `wide` below becomes 43 frames.
    const auto hop = static_cast<size_t>(std::lround(sampleRate * hopSeconds));
    const std::vector<double> flux = spectralFlux(mono, hop);
    const double seconds = double(hop) / sampleRate;
    // A peak must be the largest within +-4 frames (23 ms), stand at twice the local median
    // (+-0.25 s) or more, and above a floor that keeps silence's noise out. Looser settings
    // count the wobble of slow attacks and vibrato as onsets, which two synths do not share.
    double largest = 0;
    for (const double f : flux) {
        largest = std::max(largest, f);
    }
    const double floor = 0.05 * largest;
    const auto wide = static_cast<ptrdiff_t>(std::lround(0.25 / seconds));
    std::vector<double> found;
    std::vector<double> around;
    for (ptrdiff_t t = 1; t + 1 < static_cast<ptrdiff_t>(flux.size()); ++t) {
        bool localMax = true;
        for (ptrdiff_t d = -4; d <= 4 && localMax; ++d) {
            const ptrdiff_t u = t + d;
            if (d != 0 && u >= 0 && u < static_cast<ptrdiff_t>(flux.size())) {
                // Strict against earlier frames but not against later ones, so a flat top yields
                // its first frame alone. It also keeps pure silence, where all values are 0, from
                // passing.
                localMax =
                    d < 0 ? flux[size_t(t)] > flux[size_t(u)] : flux[size_t(t)] >= flux[size_t(u)];
            }
        }
        if (!localMax || flux[size_t(t)] < floor) {
            continue;
        }
        around.assign(flux.begin() + std::max<ptrdiff_t>(0, t - wide),
                      flux.begin() + std::min<ptrdiff_t>(ptrdiff_t(flux.size()), t + wide + 1));
        // nth_element reorders its input, hence the copy in `around`, which is filled afresh for
        // each candidate.
        std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2),
                         around.end());
        if (flux[size_t(t)] < 2.0 * around[around.size() / 2]) {
            continue;
        }
        // The frame's centre is where the change is heard.
        const double time = (double(t) * double(hop) + frameSize / 2.0) / sampleRate;
        // The earlier of two close peaks stays, even if the later is stronger. With 256-sample
        // hops at 44100 Hz, peaks 8 frames apart (46 ms) give one onset, and 9 apart (52 ms) give
        // two.
        if (found.empty() || time - found.back() >= minimumGap) {
            found.push_back(time);
        }
    }
    return found;
}

namespace {

// One-to-one pairs within the tolerance, greedily in time order, of two sorted lists.
size_t pairsWithin(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    size_t matched = 0;
    size_t j = 0;
    for (const double t : a) {
        // An entry of b too early for this t is too early for all later ones as well, so j never
        // has to go back.
        while (j < b.size() && b[j] < t - tolerance) {
            ++j;
        }
        if (j < b.size() && std::fabs(b[j] - t) <= tolerance) {
            ++matched;
            ++j;
        }
    }
    return matched;
}

std::vector<double> inside(const std::vector<double>& times, double from, double to) {
    std::vector<double> kept;
    for (const double t : times) {
        if (t >= from && t <= to) {
            kept.push_back(t);
        }
    }
    return kept;
}

}  // namespace

Match align(const std::vector<double>& first, double firstLength, const std::vector<double>& second,
            double secondLength, double tolerance, double maxTempoError, double maxOffset) {
    Match best;
    constexpr double margin = 0.5;  // onsets near a recording's edges may be cut
    // The tiny addend keeps accumulated rounding from dropping the last tempo.
    for (double tempo = 1 - maxTempoError; tempo <= 1 + maxTempoError + 1e-12; tempo += 0.0001) {
        // The offset that most pairs agree on, to 5 ms, then refined by counting.
        std::vector<int> votes(size_t(2 * maxOffset / 0.005) + 1, 0);
        for (const double t : second) {
            for (const double u : first) {
                const double offset = u - t * tempo;
                if (std::fabs(offset) <= maxOffset) {
                    // With maxOffset 5 there are 2001 bins: -5 s falls in bin 0, no offset in bin
                    // 1000.
                    ++votes[size_t(std::lround((offset + maxOffset) / 0.005))];
                }
            }
        }
        const auto peak = std::max_element(votes.begin(), votes.end()) - votes.begin();
        for (int step = -2; step <= 2; ++step) {
            const double offset = double(peak + step) * 0.005 - maxOffset;
            std::vector<double> mapped;
            for (const double t : second) {
                mapped.push_back(t * tempo + offset);
            }
            // The second recording covers offset to secondLength * tempo + offset on the first's
            // clock. For lengths 60 and 50 s, offset 2 and tempo 1, onsets from 2.5 to 51.5 s
            // count.
            const double from = std::max(0.0, offset) + margin;
            const double to = std::min(firstLength, secondLength * tempo + offset) - margin;
            const std::vector<double> a = inside(first, from, to);
            const std::vector<double> b = inside(mapped, from, to);
            Match m;
            m.offset = offset;
            m.tempo = tempo;
            m.firstCount = a.size();
            m.secondCount = b.size();
            m.matched = pairsWithin(a, b, tolerance);
            // Ties keep the lowest tempo, then the lowest offset. If nothing pairs, the default
            // Match is returned, with zero counts.
            if (m.matched > best.matched) {
                best = m;
            }
        }
    }
    return best;
}

}  // namespace onsets
