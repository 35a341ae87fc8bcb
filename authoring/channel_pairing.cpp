/*
 * Finds the cells where a played pattern gives a four-operator instrument to channel 7, 8 or 9,
 * and makes a warning of them. pairingWarnings first tabulates the algorithm of the instrument
 * numbers, then walks the patterns that the order list names. It remembers which instrument and
 * channel it has told about, and at the end sorts the warnings by their place in the source.
 */
#include "authoring/channel_pairing.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "authoring/source_syntax.h"

namespace authoring {

namespace {

constexpr unsigned gridChannels = 9;

// The algorithm of each instrument number, as the last record of that number gives it.
std::array<int, 256> algorithms(const TuneModel& tune) {
    std::array<int, 256> of{};
    // -1 stands for a number with no instrument record, so a cell that names one gives no warning.
    of.fill(-1);
    for (const Instrument& instrument : tune.instruments) {
        of[instrument.number] = instrument.algorithm();
    }
    return of;
}

// Order entries from 0x80 up are jumps, not pattern numbers.
bool played(const TuneModel& tune, uint8_t pattern) {
    return std::any_of(tune.orders.begin(), tune.orders.end(),
                       [&](uint8_t entry) { return entry < 0x80 && entry == pattern; });
}

}  // namespace

std::vector<SourceWarning> pairingWarnings(const TuneModel& tune, const std::string& fileName) {
    const std::array<int, 256> algorithm = algorithms(tune);
    std::set<std::pair<uint8_t, uint8_t>> told;  // instrument, channel
    std::vector<SourceWarning> warnings;
    for (const PatternBlock& pattern : tune.patterns) {
        if (!played(tune, pattern.number)) {
            continue;
        }
        for (const LineRecord& record : pattern.block) {
            for (const Entry& entry : record.entries) {
                const int voice = entry.hasInstrument ? algorithm[entry.instrument] : -1;
                // The insert stands last, so that a pair is noted only when it gets its warning.
                // Columns count from 0: column 6 is channel 7.
                if ((voice != 2 && voice != 3) || entry.column < pairedChannels ||
                    entry.column >= gridChannels ||
                    !told.insert({entry.instrument, entry.column}).second) {
                    continue;
                }
                const SourcePlace place =
                    entry.instrumentPlace.line != 0 ? entry.instrumentPlace : entry.place;
                const std::string message =
                    "instrument " + syntax::hex2(entry.instrument) + " has four operators " +
                    "(algorithm " + std::to_string(voice) + "), which pair only on channels 1-" +
                    std::to_string(pairedChannels) + ": on channel " +
                    std::to_string(entry.column + 1) + " it sounds as two two-operator voices";
                warnings.push_back({place.line, place.column, message,
                                    fileName + ":" + std::to_string(place.line) + ":" +
                                        std::to_string(place.column) + ": warning: " + message});
            }
        }
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const SourceWarning& a, const SourceWarning& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return warnings;
}

}  // namespace authoring
