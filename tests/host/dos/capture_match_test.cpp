/*
 * Runs matchCapture and parseTrace on a small hand-written trace and a capture that starts at its
 * second note. The accepting tests take that capture as it is or with changes that DOSBox's
 * opening state allows. The refusing test breaks one thing at a time and expects a reason for
 * each.
 */
#include "tests/host/dos/capture_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Load sets operator 0x40 and channel 0's frequency, clears a second-bank register before the
// mode bit is on (DOSBox does not take that), then two notes on channel 0.
const std::vector<TracedWrite> trace = {
    {0, 0x040, 0x3F}, {0, 0x140, 0x00}, {0, 0x105, 0x01}, {0, 0x0A0, 0x44},
    {0, 0x0B0, 0x00}, {1, 0x0B0, 0x31}, {1, 0x040, 0x20},  // first note
    {2, 0x040, 0x20}, {2, 0x0B0, 0x11},                    // key-off
    {3, 0x0A0, 0x50}, {3, 0x0B0, 0x31}, {3, 0x140, 0x00},  // second note
    {4, 0x040, 0x10}, {4, 0x0B0, 0x11},
};

// DOSBox started at the second note: what it held then, then the changes. It held 5a in 0x140
// from before the mode bit was set, so clearing it is a change.
std::vector<LogWrite> captureOfSecondNote() {
    // Entries 0 to 3 are the opening, 4 is the key-on and 5 to 7 are the changes after it; the
    // tests below edit by these positions.
    return {{0, 0x040, 0x20}, {0, 0x0A0, 0x50}, {0, 0x105, 0x01},  {0, 0x140, 0x5A},
            {0, 0x0B0, 0x31}, {0, 0x140, 0x00}, {40, 0x040, 0x10}, {40, 0x0B0, 0x11}};
}

TEST(CaptureMatch, FindsWhereTheCaptureStartsAndFollowsTheChanges) {
    const CaptureMatch match = matchCapture(captureOfSecondNote(), trace);
    ASSERT_TRUE(match.matched) << match.reason;
    EXPECT_EQ(match.openingWrites, 4u);
    EXPECT_EQ(match.laterWrites, 4u);
    EXPECT_EQ(match.traceTick, 3u);
    // The write 0b0 31 also stands at index 5, but there 0x040 still holds 3f where the opening
    // says 20, so the search goes on to index 10.
    EXPECT_EQ(match.tracePlace, 10u);
}

TEST(CaptureMatch, ASecondBankRegisterHeldAsZeroLogsNoClearing) {
    std::vector<LogWrite> capture = captureOfSecondNote();
    // The later entry goes first, so that position 3 still names 140 5a.
    capture.erase(capture.begin() + 5);  // 140 00
    capture.erase(capture.begin() + 3);  // 140 5a
    const CaptureMatch match = matchCapture(capture, trace);
    EXPECT_TRUE(match.matched) << match.reason;
}

TEST(CaptureMatch, ARegisterTheProgramNeverWritesMayHoldAnything) {
    std::vector<LogWrite> capture = captureOfSecondNote();
    // 0x004 is not among the registers the opening is expected to show and the trace leaves it
    // alone, so its value cannot conflict.
    capture.insert(capture.begin(), {0, 0x004, 0x23});
    const CaptureMatch match = matchCapture(capture, trace);
    EXPECT_TRUE(match.matched) << match.reason;
}

struct Fault {
    const char* name;
    std::vector<LogWrite> capture;
    std::vector<TracedWrite> trace;
};

TEST(CaptureMatch, RefusesCapturesThatDoNotFollowTheTrace) {
    const std::vector<LogWrite> good = captureOfSecondNote();
    auto edited = [&](size_t index, LogWrite write) {
        std::vector<LogWrite> capture = good;
        capture[index] = write;
        return capture;
    };
    auto without = [&](size_t index) {
        std::vector<LogWrite> capture = good;
        capture.erase(capture.begin() + static_cast<std::ptrdiff_t>(index));
        return capture;
    };
    std::vector<LogWrite> unchangedWrite = good;
    // 0x040 already holds 20 here, so the trace's next change is 040 10 and the inserted write has
    // no partner.
    unchangedWrite.insert(unchangedWrite.begin() + 6, {40, 0x040, 0x20});
    std::vector<LogWrite> swapped = good;
    std::swap(swapped[6], swapped[7]);
    // Twelve writes end just after the second note's 140 00, leaving two capture writes unmatched.
    const std::vector<TracedWrite> shortTrace(trace.begin(), trace.begin() + 12);

    // The cases reach different exits: some fail while the opening is split off, some when the
    // state is compared, and the rest while the changes are followed.
    const Fault faults[] = {
        {"a changed value", edited(6, {40, 0x040, 0x11}), trace},
        {"a change left out", without(5), trace},
        {"a write that changes nothing", unchangedWrite, trace},
        {"writes out of order", swapped, trace},
        {"an opening state of no place", edited(1, {0, 0x0A0, 0x44}), trace},
        {"a set register missing from the opening", without(0), trace},
        {"a start that is no key-on", edited(4, {0, 0x0B0, 0x11}), trace},
        {"no key register at all", {{0, 0x040, 0x20}, {0, 0x0A0, 0x50}}, trace},
        {"an opening after time 0", edited(1, {5, 0x0A0, 0x50}), trace},
        {"a trace that ends first", good, shortTrace},
    };
    for (const Fault& fault : faults) {
        const CaptureMatch match = matchCapture(fault.capture, fault.trace);
        EXPECT_FALSE(match.matched) << fault.name;
        EXPECT_FALSE(match.reason.empty()) << fault.name;
    }
}

TEST(CaptureMatch, ReadsTraceLinesAndRefusesOthers) {
    std::vector<TracedWrite> writes;
    std::string error;
    // The "end" line is accepted but adds nothing, so four lines give three writes.
    ASSERT_TRUE(parseTrace("0 105 01\n1 0b0 31\n1 end 0\n12 1f5 0e\n", writes, error)) << error;
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].tick, 12u);
    EXPECT_EQ(writes[2].reg, 0x1F5);
    EXPECT_EQ(writes[2].value, 0x0E);

    // In turn: a register out of range, a value above ff, a missing value and a tick that is no
    // number.
    for (const char* bad : {"0 200 01\n", "0 0b0 100\n", "0 0b0\n", "frame 0b0 31\n"}) {
        writes.clear();
        EXPECT_FALSE(parseTrace(bad, writes, error)) << bad;
    }
}

}  // namespace
