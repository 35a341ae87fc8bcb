// Muting, soloing and meters: the channel mask leaves the chip's computation alone and only
// keeps a channel out of the sums; the peaks report what each channel adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

namespace {

const std::string streamDirectory = FMTUNE_SYNTH_STREAMS;

ParsedTrace stream(const std::string& name) {
    ParsedTrace trace;
    std::string error;
    EXPECT_TRUE(readRegisterTrace(streamDirectory + "/" + name + ".trace", trace, error)) << error;
    return trace;
}

std::vector<int16_t> renderMasked(const ParsedTrace& trace, uint32_t mask) {
    auto synth = std::make_unique<Opl3Synth>();
    synth->setChannelMask(mask);
    EXPECT_EQ(synth->channelMask(), mask & Opl3Synth::allChannels);
    return renderRegisterTrace(trace, *synth);
}

// Streams with 4-op pairs and rhythm mode, where a channel's sum comes from other channels'
// slots and reaches the mix a frame late; none of them clips.
const char* const unclippedStreams[] = {"four-op-algorithms", "rhythm-instruments",
                                        "mode-switch-orders", "output-enables", "random-11"};

TEST(ChannelMask, DefaultAndFullMasksAreTheUnmaskedChip) {
    const ParsedTrace trace = stream("random-11");
    auto plain = std::make_unique<Opl3Synth>();
    EXPECT_EQ(plain->channelMask(), Opl3Synth::allChannels);
    const std::vector<int16_t> expected = renderRegisterTrace(trace, *plain);
    EXPECT_EQ(renderMasked(trace, 0xFFFFFFFFu), expected);
}

TEST(ChannelMask, StemsAddUpToTheMix) {
    for (const char* name : unclippedStreams) {
        SCOPED_TRACE(name);
        const ParsedTrace trace = stream(name);
        const std::vector<int16_t> mix = renderMasked(trace, Opl3Synth::allChannels);
        std::vector<int32_t> sum(mix.size(), 0);
        for (unsigned c = 0; c < 18; ++c) {
            const std::vector<int16_t> stem = renderMasked(trace, 1u << c);
            for (size_t i = 0; i < stem.size(); ++i) {
                sum[i] += stem[i];
            }
        }
        ASSERT_TRUE(std::none_of(mix.begin(), mix.end(),
                                 [](int16_t v) { return v == 32767 || v == -32768; }));
        size_t mismatches = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            mismatches += sum[i] != mix[i];
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Masking a channel for a while and unmasking it again must give back exactly the unmasked
// output: its envelopes, phases and feedback went on in the meantime.
TEST(ChannelMask, UnmaskingIsInstantAndExact) {
    const ParsedTrace trace = stream("four-op-algorithms");
    const std::vector<int16_t> expected = renderMasked(trace, Opl3Synth::allChannels);

    // Everything muted up to the unmasking frame, in pieces that do not line up with the writes.
    const uint64_t unmaskAt = 5000;
    auto synth = std::make_unique<Opl3Synth>();
    synth->setChannelMask(0);
    std::vector<int16_t> out(expected.size());
    uint64_t done = 0;
    auto renderTo = [&](uint64_t frame) {
        if (done < unmaskAt && frame > unmaskAt) {
            synth->generate(out.data() + 2 * done, static_cast<size_t>(unmaskAt - done));
            done = unmaskAt;
            synth->setChannelMask(Opl3Synth::allChannels);
        }
        synth->generate(out.data() + 2 * done, static_cast<size_t>(frame - done));
        done = frame;
    };
    for (const TimedWrite& w : trace.writes) {
        renderTo(w.frame);
        synth->write(w.reg, w.value);
    }
    renderTo(trace.frames);
    EXPECT_TRUE(
        std::all_of(out.begin(), out.begin() + 2 * unmaskAt, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(out.begin() + 2 * unmaskAt, out.end(), expected.begin() + 2 * unmaskAt));
}

// The peaks of the channels that sound, and none where nothing sounds; a 4-op pair reports on
// its second channel; taking the peaks clears them.
TEST(ChannelPeaks, ReportEachChannelsLargestSum) {
    auto synth = std::make_unique<Opl3Synth>();
    uint16_t peaks[18];
    synth->takeChannelPeaks(peaks);
    EXPECT_TRUE(std::all_of(peaks, peaks + 18, [](uint16_t p) { return p == 0; }));

    synth->write(0x105, 0x01);
    synth->write(0x104, 0x01);  // channels 0 and 3 as one pair
    synth->setChannelMask(0);   // peaks are taken before the mask
    // Algorithm 2: op 1 heard alone (a full-size square) plus the chain 2 -> 3 -> 4, left at
    // attack rate 0 and so silent.
    synth->write(0x20, 0x21);
    synth->write(0x60, 0xF0);
    synth->write(0xE0, 0x06);
    synth->write(0xC0, 0x01);
    synth->write(0xC3, 0x30);
    synth->write(0xA0, 0x80);
    synth->write(0xB0, 0x31);
    // Channel 4: a square carrier 6 dB down.
    synth->write(0x2C, 0x21);
    synth->write(0x4C, 0x08);
    synth->write(0x6C, 0xF0);
    synth->write(0xEC, 0x06);
    synth->write(0xC4, 0x30);
    synth->write(0xA4, 0x80);
    synth->write(0xB4, 0x31);
    std::vector<int16_t> out(2 * 2000);
    synth->generate(out.data(), 2000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0; }));
    synth->takeChannelPeaks(peaks);
    EXPECT_EQ(peaks[0], 0) << "the pair's first channel adds nothing itself";
    // A full square is 4084 and, in its negative half, ~4084; the silent chain adds 0 or -1.
    EXPECT_GE(peaks[3], 4085);
    EXPECT_LE(peaks[3], 4086);
    EXPECT_EQ(peaks[4], 2043) << "a square 6 dB down, at its negative half's ~2042";
    for (unsigned c : {1u, 2u, 5u, 9u, 17u}) {
        EXPECT_LE(peaks[c], 1) << "channel " << c;
    }
    synth->takeChannelPeaks(peaks);
    EXPECT_TRUE(std::all_of(peaks, peaks + 18, [](uint16_t p) { return p == 0; }));
}

// A fixed mask stops computing the families nobody hears; what comes out must not tell. The
// frames and isSilent's answers, asked at every write and every 97 frames between, are those of
// the same mask left open, on streams that switch modes and pairs under the writes.
struct Heard {
    std::vector<int16_t> frames;
    std::vector<bool> silent;
};

Heard renderHeard(const ParsedTrace& trace, uint32_t mask, bool fixed) {
    auto synth = std::make_unique<Opl3Synth>();
    if (fixed) {
        synth->fixChannelMask(mask);
    } else {
        synth->setChannelMask(mask);
    }
    Heard heard;
    heard.frames.resize(2 * trace.frames);
    uint64_t done = 0;
    auto renderTo = [&](uint64_t frame) {
        while (done < frame) {
            const uint64_t step = std::min<uint64_t>(97, frame - done);
            synth->generate(heard.frames.data() + 2 * done, static_cast<size_t>(step));
            done += step;
            heard.silent.push_back(synth->isSilent());
        }
    };
    for (const TimedWrite& w : trace.writes) {
        renderTo(w.frame);
        synth->write(w.reg, w.value);
        heard.silent.push_back(synth->isSilent());
    }
    renderTo(trace.frames);
    return heard;
}

TEST(ChannelMask, AFixedMaskSoundsAndFallsSilentAsTheOpenOne) {
    const char* const streams[] = {
        "adversarial-1",       "adversarial-2",      "adversarial-3",
        "adversarial-paced-1", "four-op-algorithms", "rhythm-instruments",
        "mode-switch-orders",  "random-12",          "envelope-rates"};
    // One 2-op channel, a pair's second half, a drum channel, the other bank, none, two families.
    const uint32_t masks[] = {1u << 1, 1u << 3, 1u << 7, 1u << 14, 0, (1u << 2) | (1u << 17)};
    for (const char* name : streams) {
        const ParsedTrace trace = stream(name);
        for (const uint32_t mask : masks) {
            SCOPED_TRACE(std::string(name) + ", mask " + std::to_string(mask));
            const Heard open = renderHeard(trace, mask, false);
            const Heard fixed = renderHeard(trace, mask, true);
            EXPECT_TRUE(fixed.frames == open.frames);
            EXPECT_TRUE(fixed.silent == open.silent);
        }
    }
}

// Parts: each one's frames out of one pass are what a synth with its mask fixed to the part's
// channels gives, clipping and the right side's frame of delay included, on streams that clip,
// pair, switch modes and drums under the writes. Calls come in pieces that do not line up with
// blocks or writes, and a stretch of plain generate calls in between, which hands out no parts,
// must leave the parts' next frames as they were.
TEST(ChannelMask, PartsOfOnePassAreTheFixedMasksFrames) {
    const char* const streams[] = {
        "clipping",           "adversarial-1",       "adversarial-2",
        "adversarial-3",      "adversarial-paced-2", "four-op-algorithms",
        "rhythm-instruments", "mode-switch-orders",  "output-enables",
        "random-13"};
    // A player's channels' halves (a channel and its bank-1 twin, a pair's two halves), drums,
    // a lone channel, one overlapping the others, and one outside the mask.
    const uint32_t parts[] = {(1u << 0) | (1u << 9),
                              (1u << 1) | (1u << 4),
                              (1u << 6) | (1u << 7),
                              1u << 8,
                              (1u << 3) | (1u << 12),
                              0x3FFFFu,
                              1u << 17};
    constexpr unsigned count = sizeof parts / sizeof parts[0];
    const uint32_t masks[] = {Opl3Synth::allChannels, 0x3FFFFu & ~(1u << 17)};
    for (const char* name : streams) {
        const ParsedTrace trace = stream(name);
        for (const uint32_t mask : masks) {
            SCOPED_TRACE(std::string(name) + ", mask " + std::to_string(mask));
            auto synth = std::make_unique<Opl3Synth>();
            synth->fixChannelMask(mask);
            synth->splitParts(parts, count);
            EXPECT_EQ(synth->partCount(), count);
            const size_t samples = 2 * trace.frames;
            std::vector<int16_t> mix(samples);
            std::vector<std::vector<int16_t>> split(count, std::vector<int16_t>(samples));
            std::vector<bool> handedOut(trace.frames, false);
            uint64_t done = 0;
            unsigned call = 0;
            auto renderTo = [&](uint64_t frame) {
                while (done < frame) {
                    const uint64_t step =
                        std::min<uint64_t>(++call % 5 == 0 ? 1 : 97, frame - done);
                    const auto n = static_cast<size_t>(step);
                    if (call % 23 == 0) {
                        synth->generate(mix.data() + 2 * done, n);
                    } else {
                        int16_t* at[count];
                        for (unsigned p = 0; p < count; ++p) {
                            at[p] = split[p].data() + 2 * done;
                        }
                        synth->generate(mix.data() + 2 * done, at, n);
                        std::fill(handedOut.begin() + static_cast<std::ptrdiff_t>(done),
                                  handedOut.begin() + static_cast<std::ptrdiff_t>(done + n), true);
                    }
                    done += step;
                }
            };
            for (const TimedWrite& w : trace.writes) {
                renderTo(w.frame);
                synth->write(w.reg, w.value);
            }
            renderTo(trace.frames);
            EXPECT_TRUE(mix == renderHeard(trace, mask, true).frames);
            for (unsigned p = 0; p < count; ++p) {
                const std::vector<int16_t> alone = renderHeard(trace, parts[p] & mask, true).frames;
                size_t mismatches = 0;
                for (uint64_t f = 0; f < trace.frames; ++f) {
                    mismatches += handedOut[f] && (split[p][2 * f] != alone[2 * f] ||
                                                   split[p][2 * f + 1] != alone[2 * f + 1]);
                }
                EXPECT_EQ(mismatches, 0u) << "part " << p;
            }
        }
    }
}

TEST(ChannelMask, AFixedMaskOnlyNarrowsUntilReset) {
    auto synth = std::make_unique<Opl3Synth>();
    synth->setChannelMask(0x01);
    synth->fixChannelMask(0x0F);  // before it is fixed, a mask may still widen
    EXPECT_EQ(synth->channelMask(), 0x0Fu);
    synth->setChannelMask(Opl3Synth::allChannels);
    EXPECT_EQ(synth->channelMask(), 0x0Fu);
    synth->setChannelMask(0x03);
    EXPECT_EQ(synth->channelMask(), 0x03u);
    synth->reset();
    synth->setChannelMask(Opl3Synth::allChannels);
    EXPECT_EQ(synth->channelMask(), Opl3Synth::allChannels);
}

}  // namespace
