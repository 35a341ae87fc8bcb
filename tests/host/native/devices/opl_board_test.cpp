// fmtune play on a real OPL chip over a serial link, with a pseudo-terminal for the board: the
// bytes decoded as a board decodes them, against the tune's trace and its ticks' times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "opl_link/board_reset.h"
#include "opl_link/link_decoder.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/pty_board.h"
#include "tests/host/native/support/tmux_pane.h"

namespace {

// fmtune trace --play of the built-in tune: every write with its tick.
std::vector<TracedWrite> builtInTrace() {
    return tracedWrites({"--play"});
}

struct DecodedWrite {
    LinkWrite write;
    PtyBoard::Clock::time_point at;
};

std::vector<DecodedWrite> decode(const std::vector<PtyBoard::Arrival>& arrivals,
                                 LinkProtocol protocol, size_t* stray = nullptr) {
    LinkDecoder decoder(protocol);
    std::vector<DecodedWrite> writes;
    LinkWrite write;
    for (const PtyBoard::Arrival& arrival : arrivals) {
        if (decoder.feed(arrival.byte, write)) {
            writes.push_back({write, arrival.at});
        }
    }
    if (stray != nullptr) {
        *stray = decoder.stray();
    }
    return writes;
}

std::vector<LinkWrite> writesOf(const std::vector<DecodedWrite>& decoded, size_t from, size_t to) {
    std::vector<LinkWrite> writes;
    for (size_t i = from; i < to; ++i) {
        writes.push_back(decoded[i].write);
    }
    return writes;
}

TEST(OplBoard, TheBuiltInTuneReachesTheBoardAsItsTraceAtItsTicks) {
    const std::vector<TracedWrite> trace = builtInTrace();
    ASSERT_GT(trace.size(), 2000u);
    PtyBoard board;
    // Quiet: off a terminal the status line's stages would be on standard error.
    FmtuneProcess play({"play", "--quiet", "--opl", "serial:" + board.device()});
    // Four seconds of the tune: 208 ticks at 52 a second.
    constexpr uint32_t lastTick = 208;
    size_t throughTick = 0;
    while (throughTick < trace.size() && trace[throughTick].tick <= lastTick) {
        ++throughTick;
    }
    const size_t reset = boardResetWrites(LinkProtocol::Opl3).size();
    ASSERT_TRUE(board.waitFor(3 * (reset + throughTick)));  // the board's reset and the trace's
    play.writeInput("q");
    const ProcessResult ended = play.wait();
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(withoutSlowLinkNotice(ended.err, board.device()), "");

    size_t stray = 0;
    const std::vector<DecodedWrite> decoded = decode(board.arrivals(), LinkProtocol::Opl3, &stray);
    EXPECT_EQ(stray, 0u);
    // The board's reset, the trace from its start, the play's final reset where the key stopped
    // it, the board's reset again.
    ASSERT_GE(decoded.size(), 3 * reset + throughTick);
    // Past the load: the ticks' writes.
    const size_t played = decoded.size() - 4 * reset;
    const std::vector<LinkWrite> resetWrites = boardResetWrites(LinkProtocol::Opl3);
    EXPECT_EQ(writesOf(decoded, 0, reset), resetWrites);
    std::vector<LinkWrite> traced;
    for (size_t i = 0; i < played + reset; ++i) {
        traced.push_back(trace[i].write);
    }
    const std::vector<LinkWrite> heard = writesOf(decoded, reset, 2 * reset + played);
    EXPECT_EQ(heard, traced);
    for (size_t i = 0; i < heard.size() && i < traced.size(); ++i) {
        if (heard[i] != traced[i]) {
            ADD_FAILURE() << "write " << i << " of the play: " << std::hex << heard[i].reg << " "
                          << int{heard[i].value} << ", the trace's " << traced[i].reg << " "
                          << int{traced[i].value} << std::dec << " of tick " << trace[i].tick;
            break;
        }
    }
    EXPECT_EQ(writesOf(decoded, decoded.size() - reset, decoded.size()), resetWrites);

    // Each tick's first write against the tick's time on the stream's own clock (44100 Hz
    // sample round(k x 44100 / 52)): the board's clock may start anywhere, and a loaded machine
    // may hold a write back a little, but every tick must come within the same quarter second of
    // its time. A board fed without pacing, or on a clock 12% off, is seconds or half a second
    // apart by tick 208.
    double earliest = 1e9;
    double latest = -1e9;
    uint32_t tick = 0;
    for (size_t i = reset; i < 2 * reset + played; ++i) {
        const uint32_t k = trace[i - reset].tick;
        if (k == tick || k == 0) {
            continue;
        }
        tick = k;
        const double due = std::round(k * 44100.0 / 52.0) / 44100.0;
        const double at = std::chrono::duration<double>(decoded[i].at - decoded[0].at).count();
        earliest = std::min(earliest, at - due);
        latest = std::max(latest, at - due);
    }
    EXPECT_GE(tick, trace[throughTick - 1].tick);
    EXPECT_LT(latest - earliest, 0.25)
        << "ticks arrive " << earliest << " to " << latest << " s from their times";
}

TEST(OplBoard, AnOpl3TuneToAnOpl2BoardIsRefusedInOneLine) {
    PtyBoard board;
    const ProcessResult refused =
        runFmtune({"play", "--no-ui", "--opl", "serial:" + board.device() + ",opl2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "fmtune play: built-in tune needs an OPL3: an OPL2 board has no second register "
              "bank (notes on chip channels 10-18) and no waveforms 4-7 (--force plays it "
              "without them)\n");
    EXPECT_EQ(board.count(), 0u);
}

TEST(OplBoard, ForcedOntoAnOpl2BoardItPlaysTheFirstBankAlone) {
    PtyBoard board;
    FmtuneProcess play(
        {"play", "--no-ui", "--opl", "serial:" + board.device() + ",opl2,reset", "--force"});
    ASSERT_TRUE(board.waitFor(2 * 400));
    play.writeInput("q");
    const ProcessResult ended = play.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(ended.err.find("fmtune play: left out "), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find(" writes the OPL2 board has no place for\n"), std::string::npos);
    const std::vector<DecodedWrite> decoded = decode(board.arrivals(), LinkProtocol::Opl2);
    ASSERT_GT(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].write, boardHardReset);
    const std::vector<LinkWrite> reset = boardResetWrites(LinkProtocol::Opl2);
    EXPECT_EQ(writesOf(decoded, 1, 1 + reset.size()), reset);
    for (const DecodedWrite& write : decoded) {
        // A write in the 0xE0 group with waveform 4..7 would sound as another on an OPL2.
        if ((write.write.reg & 0xFF) >= 0xE0 && (write.write.reg & 0xFF) <= 0xF5) {
            EXPECT_LT(write.write.value & 7, 4);
        }
    }
}

TEST(OplBoard, ABoardThatGoesAwayEndsThePlayInOneLine) {
    PtyBoard board;
    FmtuneProcess play({"play", "--quiet", "--opl", "serial:" + board.device()});
    ASSERT_TRUE(board.waitFor(3 * 2 * 433));
    const std::string device = board.device();
    board.unplug();
    const ProcessResult ended = play.wait();
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 1);
    // The end is one line, the last.
    const std::string start = "fmtune play: the OPL board on " + device + " went away (";
    const std::string err = withoutSlowLinkNotice(ended.err, device);
    EXPECT_EQ(err.compare(0, start.size(), start), 0) << ended.err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << ended.err;
}

// A link too slow for the ticks is said wherever the play is watched, a log's as a tune's: 1200
// baud carries 40 writes a second, and the built-in tune's ticks need far more.
TEST(OplBoard, ALinkTooSlowForTheTicksIsSaidInTheViewAndOnTheStatusLine) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string log = files.file("built-in.vgm");
    ASSERT_EQ(runFmtune({"export", "-o", log}).status, 0);
    const std::string slow = " at 1200 baud is too slow for these ticks (";
    for (const std::string& played : {std::string(), log}) {
        SCOPED_TRACE(played.empty() ? "the built-in tune" : "its VGM log");
        PtyBoard board;
        TmuxPane pane("env TERM=xterm " + std::string(FMTUNE_BINARY) + " play " + played +
                          " --opl serial:" + board.device() + ",1200; echo fmtune-ended-$?",
                      220, 30, played.empty() ? "tune" : "log");
        ASSERT_TRUE(pane.waitFor(
            [&](const std::string& screen) { return screen.find(slow) != std::string::npos; }, 20))
            << pane.screen();
        pane.type("q");
        ASSERT_TRUE(pane.waitFor(
            [](const std::string& screen) {
                return screen.find("fmtune-ended-0") != std::string::npos;
            },
            20))
            << pane.screen();
    }
    // The log's status line: once, on standard error. The board's reset and the log's first
    // writes, its load, go first and are not held to the link's speed; 200 writes after them
    // the ticks are far behind, and each is said before its writes leave.
    PtyBoard board;
    FmtuneProcess play({"play", log, "--no-ui", "--opl", "serial:" + board.device() + ",1200"});
    ASSERT_TRUE(board.waitFor(3 * (2 * boardResetWrites(LinkProtocol::Opl3).size() + 200)));
    play.writeInput("q");
    const ProcessResult ended = play.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    const size_t said = ended.err.find(slow);
    EXPECT_NE(said, std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find(slow, said + 1), std::string::npos) << ended.err;
}

TEST(OplBoard, AnAddressThatNamesNoBoardIsAUsageError) {
    const ProcessResult refused = runFmtune({"play", "--opl", "both"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("fmtune play: --opl both names the board too: --opl "
                                "serial:DEVICE,both\n",
                                0),
              0u)
        << refused.err;
}

}  // namespace
