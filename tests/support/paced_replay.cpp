/*
 * Works out when each register write takes effect and renders the result through a fresh
 * Opl3Synth. pacedFrames builds on pacedSamples, while sameFrameTicks gives all writes of a tick
 * one frame; either list can be passed to render as `at`. The tick rate must not be zero.
 */
#include "tests/support/paced_replay.h"

#include <algorithm>
#include <memory>

#include "synth/opl3_synth.h"

namespace paced_replay {

std::vector<uint64_t> pacedSamples(const std::vector<test_tunes::Write>& writes,
                                   uint32_t tickRate) {
    std::vector<uint64_t> samples;
    for (size_t i = 0; i < writes.size(); ++i) {
        const uint64_t tick = writes[i].tick;
        // round(), halves up, in whole numbers.
        const uint64_t due = (2 * tick * 44100 + tickRate) / (2 * uint64_t{tickRate});
        // At rate 1000, tick 1 is due at sample 44 (44.1 rounded), so its first two writes take 44
        // and 45. A crowded tick can push the next one's writes past their due sample.
        samples.push_back(i == 0 ? due : std::max(due, samples.back() + 1));
    }
    return samples;
}

std::vector<uint64_t> pacedFrames(const std::vector<test_tunes::Write>& writes, uint32_t tickRate) {
    std::vector<uint64_t> frames;
    for (const uint64_t sample : pacedSamples(writes, tickRate)) {
        // Sample 44 gives frame 50 (49.6 rounded up). As there are more frames than samples per
        // second, different samples never share a frame.
        frames.push_back((sample * 49716 + 44099) / 44100);
    }
    return frames;
}

std::vector<uint64_t> sameFrameTicks(const std::vector<test_tunes::Write>& writes,
                                     uint32_t tickRate) {
    std::vector<uint64_t> frames;
    for (const test_tunes::Write& w : writes) {
        frames.push_back((2 * uint64_t{w.tick} * 49716 + tickRate) / (2 * uint64_t{tickRate}));
    }
    return frames;
}

std::vector<int16_t> render(const std::vector<test_tunes::Write>& writes,
                            const std::vector<uint64_t>& at, uint64_t frames,
                            uint32_t chipChannels) {
    auto synth = std::make_unique<Opl3Synth>();
    synth->setChannelMask(chipChannels);
    std::vector<int16_t> out(2 * frames);
    uint64_t frame = 0;
    // Does nothing when `end` is already reached, so writes with equal frames go in back to back.
    auto generateTo = [&](uint64_t end) {
        end = std::min(end, frames);
        if (end > frame) {
            synth->generate(out.data() + 2 * frame, static_cast<size_t>(end - frame));
            frame = end;
        }
    };
    // `at` needs an entry for each write, in ascending order.
    for (size_t i = 0; i < writes.size() && at[i] < frames; ++i) {
        generateTo(at[i]);
        synth->write(writes[i].reg, writes[i].value);
    }
    generateTo(frames);
    return out;
}

}  // namespace paced_replay
