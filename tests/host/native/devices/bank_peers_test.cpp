// fmtune bank play with play's board and keyboard: a pseudo-terminal stands in for the board and
// a named pipe for the keyboard. The phrase reaches the board between its resets, an instrument
// an OPL2 board lacks is refused before anything is sent (or played without it when forced),
// and a keyboard plays the instrument heard beside the phrase, until a key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chip/opl3_registers.h"
#include "opl_link/board_reset.h"
#include "opl_link/link_decoder.h"
#include "tests/banks/bank_fixtures.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/pty_board.h"
#include "tests/host/native/support/tmux_pane.h"
#include "voice/opl3_layout.h"

namespace {

// A note keyed on: the player channel and its pitch as block x 1024 + F-number, so that an
// octave up is 1024 more.
struct KeyOn {
    int channel;
    unsigned pitch;
};

int playerChannelOf(uint16_t keyBlock) {
    for (int c = 0; c < static_cast<int>(playerChannelCount); ++c) {
        if (keyBlock == opl3::channelRegister(opl3::keyBlockGroup, firstHalfOffset[c]) ||
            keyBlock == opl3::channelRegister(opl3::keyBlockGroup, secondHalfOffset[c])) {
            return c;
        }
    }
    return -1;
}

std::vector<KeyOn> keyOns(const std::vector<LinkWrite>& writes) {
    std::map<uint16_t, uint8_t> lastValue;
    std::vector<KeyOn> found;
    for (const LinkWrite& w : writes) {
        const int channel = playerChannelOf(w.reg);
        if (channel >= 0 && opl3::keyOnOf(w.value) && !opl3::keyOnOf(lastValue[w.reg])) {
            const uint8_t low = lastValue[static_cast<uint16_t>(w.reg - opl3::keyBlockGroup +
                                                                opl3::frequencyLowGroup)];
            found.push_back(
                {channel, opl3::blockOf(w.value) * 1024u + opl3::frequencyOf(low, w.value)});
        }
        lastValue[w.reg] = w.value;
    }
    return found;
}

// Waits for what the board has decoded to pass `test`, as bytes come.
bool waitForWrites(const PtyBoard& board,
                   const std::function<bool(const std::vector<LinkWrite>&)>& test) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (test(decodedWrites(board))) {
            return true;
        }
        board.waitFor(board.count() + 1, std::chrono::seconds(1));
    }
    return false;
}

bool keyedOn(const std::vector<LinkWrite>& writes, int channel) {
    for (const KeyOn& on : keyOns(writes)) {
        if (on.channel == channel) {
            return true;
        }
    }
    return false;
}

// The board's reset is the last of what it got: fmtune has let it go.
bool endsInReset(const std::vector<LinkWrite>& writes) {
    const std::vector<LinkWrite> reset = boardResetWrites(LinkProtocol::Opl3);
    return writes.size() >= 2 * reset.size() &&
           std::equal(reset.begin(), reset.end(),
                      writes.end() - static_cast<std::ptrdiff_t>(reset.size()));
}

std::vector<LinkWrite> slice(const std::vector<LinkWrite>& writes, size_t from, size_t count) {
    return {writes.begin() + static_cast<std::ptrdiff_t>(from),
            writes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// The worked example's piano: waveforms 0 and 1, which any OPL2 has.
bank_fixtures::Bytes piano() {
    return bank_fixtures::sbi("Piano", bank_fixtures::pianoVoice());
}

TEST(BankPeers, ThePhraseReachesTheBoardBetweenItsResets) {
    ScratchDirectory files;
    writeFile(files.file("piano.sbi"), piano());
    PtyBoard board;
    const ProcessResult played =
        runFmtune({"bank", "play", files.file("piano.sbi"), "--opl", "serial:" + board.device()});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(withoutSlowLinkNotice(played.err, board.device()), "");
    ASSERT_TRUE(waitForWrites(board, endsInReset));
    const std::vector<LinkWrite> writes = decodedWrites(board);
    const std::vector<LinkWrite> reset = boardResetWrites(LinkProtocol::Opl3);
    ASSERT_GT(writes.size(), 2 * reset.size());
    EXPECT_EQ(slice(writes, 0, reset.size()), reset);
    EXPECT_EQ(slice(writes, writes.size() - reset.size(), reset.size()), reset);
    // C-4 E-4 G-4 and C-5, on the phrase's channel, rising, the last an octave over the first.
    const std::vector<KeyOn> notes = keyOns(writes);
    ASSERT_EQ(notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].channel, 0);
        if (i > 0) {
            EXPECT_GT(notes[i].pitch, notes[i - 1].pitch);
        }
    }
    EXPECT_EQ(notes[3].pitch, notes[0].pitch + 1024);
}

TEST(BankPeers, AnInstrumentAnOpl2BoardLacksIsRefusedBeforeAnythingIsSent) {
    ScratchDirectory files;
    bank_fixtures::Voice bright = bank_fixtures::pianoVoice();
    bright.carrier[4] = 5;  // a waveform of the OPL3's
    writeFile(files.file("bright.sbi"), bank_fixtures::sbi("Bright", bright));
    PtyBoard board;
    const std::string address = "serial:" + board.device() + ",opl2";
    const ProcessResult refused =
        runFmtune({"bank", "play", files.file("bright.sbi"), "--opl", address});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "fmtune bank play: " + files.file("bright.sbi") +
                               " instrument 1 \"Bright\" needs an OPL3: an OPL2 board has no "
                               "waveforms 4-7 (--force plays it without them)\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(board.count(), 0u);
    // Forced, it plays, and says what it left out.
    const ProcessResult forced =
        runFmtune({"bank", "play", files.file("bright.sbi"), "--opl", address, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("fmtune bank play: left out "), std::string::npos) << forced.err;
}

TEST(BankPeers, AKeyboardPlaysTheInstrumentHeardBesideThePhraseUntilAKey) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    writeFile(files.file("piano.sbi"), piano());
    const std::string fifo = files.file("keyboard");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PtyBoard board;
    TmuxPane pane("env TERM=xterm " + std::string(FMTUNE_BINARY) + " bank play " +
                      files.file("piano.sbi") + " --opl serial:" + board.device() + " --midi " +
                      fifo + "; echo fmtune-ended-$?",
                  120, 20);
    // After the phrase the instrument stays on the keyboard.
    ASSERT_TRUE(pane.waitFor(
        [](const std::string& screen) {
            return screen.find("the keyboard plays it on channel 2: a key ends") !=
                   std::string::npos;
        },
        30))
        << pane.screen();
    const int keyboard = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keyboard, 0);
    const uint8_t noteOn[] = {0x90, 0x3C, 0x64};  // middle C
    ASSERT_EQ(::write(keyboard, noteOn, sizeof noteOn), static_cast<ssize_t>(sizeof noteOn));
    ASSERT_TRUE(waitForWrites(board, [](const auto& writes) { return keyedOn(writes, 1); }));
    const uint8_t noteOff[] = {0x80, 0x3C, 0x00};
    ASSERT_EQ(::write(keyboard, noteOff, sizeof noteOff), static_cast<ssize_t>(sizeof noteOff));
    ::close(keyboard);
    pane.type("q");
    ASSERT_TRUE(pane.waitFor(
        [](const std::string& screen) {
            return screen.find("fmtune-ended-0") != std::string::npos;
        },
        20))
        << pane.screen();
    ASSERT_TRUE(waitForWrites(board, endsInReset));
    // Middle C is the phrase's first note, C-4, on the keyboard's channel.
    const std::vector<KeyOn> notes = keyOns(decodedWrites(board));
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[4].channel, 1);
    EXPECT_EQ(notes[4].pitch, notes[0].pitch);
}

}  // namespace
