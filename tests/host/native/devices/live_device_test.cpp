// The device bridge with the test as its device, calling the callback itself: what the main
// thread asks reaches the mix at the next callback, a stop ends only the play it was asked for,
// a play's end drains after its release, a note from silence is timed, a seek lands, and what
// the mix lets go of is freed by the main thread, not by the callback.
#include "host/native/devices/live_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tune/builtin_tune.h"

namespace {

TuneImage builtIn() {
    return std::make_shared<const std::vector<uint8_t>>(builtinTuneImage,
                                                        builtinTuneImage + builtinTuneSize);
}

std::vector<float> callback(LiveDevice& device, size_t frames = 512) {
    std::vector<float> out(2 * frames);
    LiveDevice::fill(&device, out.data(), frames);
    return out;
}

TEST(LiveDevice, AStopEndsThePlayItWasAskedForAndTheEndDrainsAfterTheRelease) {
    LiveDevice device;
    device.startPlay(std::make_unique<PlaySession>(builtIn()));
    EXPECT_TRUE(device.playing()) << "on its way to the callback";
    EXPECT_FALSE(device.ended());
    callback(device);
    EXPECT_TRUE(device.playing());

    // A stop, then another play before the callback comes: the stop is the first play's.
    device.stopPlay();
    device.startPlay(std::make_unique<PlaySession>(builtIn()));
    for (int i = 0; i < 20; ++i) {
        callback(device);
    }
    EXPECT_TRUE(device.playing());
    EXPECT_FALSE(device.ended());

    device.stopPlay();
    int callbacks = 0;
    while (!device.drained() && callbacks < 1000) {
        callback(device);
        ++callbacks;
    }
    EXPECT_TRUE(device.drained());
    EXPECT_TRUE(device.ended());
    EXPECT_FALSE(device.playing());
    EXPECT_GT(callbacks, LiveDevice::drainCallbacks) << "the release and the device's buffers";
}

TEST(LiveDevice, TheControlsReachTheMixAndTheMetersStillMove) {
    LiveDevice device;
    device.startPlay(std::make_unique<PlaySession>(builtIn()));
    LiveControls controls;
    controls.audible = 0;
    device.setControls(controls);
    bool silent = true;
    for (int i = 0; i < 100; ++i) {
        const std::vector<float> out = callback(device);
        silent = silent && std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; });
    }
    EXPECT_TRUE(silent);
    const PlaySnapshot snapshot = device.tuneSnapshot();
    EXPECT_TRUE(std::any_of(snapshot.peaks.begin(), snapshot.peaks.end(),
                            [](uint16_t p) { return p > 0; }));
    EXPECT_GT(snapshot.ticks, 0u);
}

TEST(LiveDevice, ASeekLandsAndANoteFromSilenceIsTimed) {
    const TuneImage image = builtIn();
    LiveDevice device(image);
    NoteEvent snare;
    snare.channel = 3;
    snare.note = 0x3C;
    snare.instrument = 3;
    device.note(snare, LiveDevice::Clock::now());
    // The chip's reset writes go first, one a sample: the note's come after them.
    for (int i = 0; i < 4; ++i) {
        callback(device);
    }
    const std::vector<double> latencies = device.takeLatencies();
    ASSERT_EQ(latencies.size(), 1u);
    EXPECT_GE(latencies[0], 0.0);

    device.startPlay(std::make_unique<PlaySession>(image));
    callback(device);
    device.seekTo(3);
    for (int i = 0; i < 400 && device.tuneSnapshot().order != 3; ++i) {
        callback(device);
        device.freeRetired();
    }
    EXPECT_EQ(device.tuneSnapshot().order, 3);
}

TEST(LiveDevice, WhatTheMixLetsGoOfIsFreedByTheMainThread) {
    LiveDevice device;
    TuneImage first = builtIn();
    const std::weak_ptr<const std::vector<uint8_t>> watched = first;
    device.startPlay(std::make_unique<PlaySession>(std::move(first)));
    callback(device);
    device.startPlay(std::make_unique<PlaySession>(builtIn()));
    callback(device);
    EXPECT_FALSE(watched.expired()) << "the callback hands the replaced play back, whole";
    device.freeRetired();
    EXPECT_TRUE(watched.expired());
}

}  // namespace
