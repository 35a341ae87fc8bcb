// fmtune play of several files on a real OPL chip and with a keyboard: the board and the keyboard
// are the whole list's, opened once, and each file reaches the board between its resets as a
// play of that file alone does. A pseudo-terminal stands in for the board, a named pipe for the
// keyboard.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "chip/opl3_registers.h"
#include "opl_link/board_reset.h"
#include "opl_link/link_decoder.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/pty_board.h"
#include "tests/support/test_tunes.h"
#include "tests/support/tune_image_builder.h"
#include "voice/opl3_layout.h"

namespace {

using test_tune::encodeTune;

// What fmtune trace --play says the file writes, from its load to its end.
std::vector<LinkWrite> traceOf(const std::string& file) {
    std::vector<LinkWrite> writes;
    for (const TracedWrite& traced : tracedWrites({file, "--play"})) {
        writes.push_back(traced.write);
    }
    return writes;
}

std::vector<LinkWrite> joined(std::initializer_list<std::vector<LinkWrite>> parts) {
    std::vector<LinkWrite> all;
    for (const std::vector<LinkWrite>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

size_t countOf(const std::vector<LinkWrite>& writes, LinkWrite wanted) {
    return static_cast<size_t>(std::count(writes.begin(), writes.end(), wanted));
}

// A tune and a register log, one after the other, each ending on its own. The board's hard reset,
// sent once when the port opens, shows that it was opened once; each file's writes are its
// trace, whole, with the board's reset before and after.
TEST(PlaylistPeers, EachFileReachesTheBoardBetweenItsResetsOnABoardOpenedOnce) {
    ScratchDirectory files;
    // One position at speed 1: 1.23 seconds each.
    writeFile(files.file("a.bin"), encodeTune(test_tunes::singleNoteTune(1, 4, 1, 1)));
    writeFile(files.file("b.bin"), encodeTune(test_tunes::singleNoteTune(8, 5, 1, 1)));
    ASSERT_EQ(runFmtune({"export", files.file("b.bin"), "-o", files.file("b.vgm")}).status, 0);
    // Without its loop (the header's loop offset and length at 0x1C and 0x20 cleared), the log
    // ends at its end too.
    std::vector<uint8_t> log = readFile(files.file("b.vgm"));
    ASSERT_GT(log.size(), 0x24u);
    std::fill(log.begin() + 0x1C, log.begin() + 0x24, uint8_t{0});
    writeFile(files.file("b.vgm"), log);
    PtyBoard board;
    const ProcessResult played =
        runFmtune({"play", files.file("a.bin"), files.file("b.vgm"), "--quiet", "--opl",
                   "serial:" + board.device() + ",reset"});
    ASSERT_TRUE(played.exited);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(withoutSlowLinkNotice(played.err, board.device()), "");

    const std::vector<LinkWrite> reset = boardResetWrites(LinkProtocol::Opl3);
    const std::vector<LinkWrite> expected = joined({{boardHardReset},
                                                    reset,
                                                    traceOf(files.file("a.bin")),
                                                    reset,
                                                    traceOf(files.file("b.vgm")),
                                                    reset});
    ASSERT_TRUE(board.waitFor(3 * (expected.size() - 1) + 1));
    const std::vector<LinkWrite> heard = decodedWrites(board);
    EXPECT_EQ(countOf(heard, boardHardReset), 1u);
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        if (heard[i] != expected[i]) {
            ADD_FAILURE() << "write " << i << ": " << std::hex << heard[i].reg << " "
                          << int{heard[i].value} << ", expected " << expected[i].reg << " "
                          << int{expected[i].value};
            break;
        }
    }
}

// A note struck on player channel `channel` since write `from`: its key-on bit set.
bool keyedOnSince(const std::vector<LinkWrite>& writes, size_t from, int channel) {
    const uint16_t first = opl3::channelRegister(opl3::keyBlockGroup, firstHalfOffset[channel]);
    const uint16_t second = opl3::channelRegister(opl3::keyBlockGroup, secondHalfOffset[channel]);
    for (size_t i = from; i < writes.size(); ++i) {
        if ((writes[i].reg == first || writes[i].reg == second) && opl3::keyOnOf(writes[i].value)) {
            return true;
        }
    }
    return false;
}

// The keyboard opened for the first file plays over the second, on the channel the second leaves
// free, and reaches the board there.
TEST(PlaylistPeers, TheKeyboardOfTheFirstFilePlaysOverTheNext) {
    ScratchDirectory files;
    writeFile(files.file("a.bin"), encodeTune(test_tunes::singleNoteTune(1, 4, 1, 1)));
    // Eight positions at speed 6, a minute: still playing whatever the machine's load.
    writeFile(files.file("long.bin"), encodeTune(test_tunes::singleNoteTune(5, 4, 8, 6)));
    const std::string fifo = files.file("keyboard");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    signal(SIGPIPE, SIG_IGN);
    PtyBoard board;
    FmtuneProcess play({"play", files.file("a.bin"), files.file("long.bin"), "--quiet", "--opl",
                        "serial:" + board.device(), "--midi", fifo});
    // The keyboard is there once fmtune reads the pipe.
    int keyboard = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (keyboard < 0 && std::chrono::steady_clock::now() < deadline) {
        keyboard = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (keyboard < 0) {
            board.waitFor(board.count() + 1, std::chrono::seconds(1));
        }
    }
    ASSERT_GE(keyboard, 0) << play.errorSoFar();

    // The second file plays once its first note has reached the board, past the first file's
    // writes between the board's resets.
    const size_t reset = boardResetWrites(LinkProtocol::Opl3).size();
    const size_t from = reset + traceOf(files.file("a.bin")).size() + reset;
    while (!keyedOnSince(decodedWrites(board), from, 0) &&
           std::chrono::steady_clock::now() < deadline) {
        board.waitFor(board.count() + 1, std::chrono::seconds(1));
    }
    ASSERT_TRUE(keyedOnSince(decodedWrites(board), from, 0)) << play.errorSoFar();
    const uint8_t noteOn[] = {0x90, 0x3C, 0x64};
    ASSERT_EQ(::write(keyboard, noteOn, sizeof noteOn), static_cast<ssize_t>(sizeof noteOn));
    while (!keyedOnSince(decodedWrites(board), from, 1) &&
           std::chrono::steady_clock::now() < deadline) {
        board.waitFor(board.count() + 1, std::chrono::seconds(1));
    }
    EXPECT_TRUE(keyedOnSince(decodedWrites(board), from, 1)) << play.errorSoFar();
    ::close(keyboard);
    play.writeInput("q");
    const ProcessResult ended = play.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
}

}  // namespace
