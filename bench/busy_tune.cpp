/*
 * Assembles a tune in memory and encodes it to an image: nine instruments with riffs, one channel
 * riff entered for each of nine channels, and a 64-row pattern listed four times. The pattern
 * refers to instruments and riffs by number, so the ranges of the loops must stay in step.
 */
#include "bench/busy_tune.h"

#include "tests/support/tune_image_builder.h"

using namespace test_tune;

std::vector<uint8_t> busyTuneImage() {
    Tune tune;
    tune.speed = 2;
    for (uint8_t number = 1; number <= 9; ++number) {
        Instrument instrument;
        instrument.number = number;
        instrument.name = "busy";
        // The remainder stays in 0..6: instrument 6 gets 6, 7 gets 0 and 9 gets 2, so algorithm 7
        // never occurs.
        instrument.algorithm = static_cast<uint8_t>(number % 7);
        instrument.detune = number;
        instrument.riffSpeed = 1;
        instrument.hasRiff = true;
        Block riff;
        for (uint8_t line = 0; line < 8; ++line) {
            riff.push_back({line,
                            {Entry{1, note(1 + line, 3), -1, 1, 3},
                             Entry{2, -1, -1, 31, static_cast<uint8_t>(30 + line)},
                             Entry{3, -1, -1, 22, static_cast<uint8_t>(line)}}});
        }
        riff.push_back({8, {Entry{0, -1, -1, 13, 0}}});
        instrument.riff = riff;
        tune.instruments.push_back(instrument);
    }
    Block channelRiff;
    for (uint8_t line = 0; line < 4; ++line) {
        channelRiff.push_back({line, {Entry{0, -1, -1, 10, static_cast<uint8_t>(52 + line)}}});
    }
    channelRiff.push_back({4, {Entry{0, -1, -1, 13, 0}}});
    for (uint8_t channel = 1; channel <= 9; ++channel) {
        tune.riffs.push_back({1, channel, channelRiff});
    }
    Block pattern;
    for (uint8_t line = 0; line < 64; ++line) {
        LineRecord record{line, {}};
        for (uint8_t channel = 0; channel < 9; ++channel) {
            // Stays in 1..12: row 5 on channel 8 gives 1 + 13 % 12 = 2.
            const int semitone = 1 + (line + channel) % 12;
            // Rows 0, 16, 32 and 48 come here. Channels count from 0 in a pattern but instruments
            // from 1, hence channel + 1.
            if (line % 16 == 0) {
                // A new instrument restarts the instrument riff; 29 restarts the channel riff.
                record.entries.push_back(Entry{channel, note(semitone, 2 + channel % 5),
                                               channel + 1, 29,
                                               static_cast<uint8_t>(10 + channel + 1)});
            } else if (line % 2 == 0) {
                record.entries.push_back(Entry{channel, note(semitone, 4), -1, 3, 40});
            } else {
                record.entries.push_back(Entry{channel, -1, -1, channel % 2 == 0 ? 1 : 2, 7});
            }
        }
        pattern.push_back(record);
    }
    tune.patterns = {{0, pattern}};
    // Four passes over pattern 0 make 256 rows.
    tune.orders = {0, 0, 0, 0};
    return encodeTune(tune);
}
