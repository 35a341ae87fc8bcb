/*
 * Feeds key codes to a KeyMap and checks both the settings it keeps and the ViewAction a press
 * hands back. Keys such as space change a setting and answer None, while moving by order position
 * and quitting come back as actions for the caller to carry out. Time comes from a FakeClock that
 * moves only when a test advances it, so the wait after the solo key is tested without sleeping.
 * What some keys depend on, such as the visible channels, the page's fit and the messages, is set
 * by its own call before the presses that use it.
 */
#include "host/common/key_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Clock = KeyMap::Clock;

struct FakeClock {
    Clock::time_point now{};
    void advance(std::chrono::milliseconds step) { now += step; }
};

// The map reads the caller's clock by reference, so a later advance() is seen at the next reading.
// The clock must outlive the map, which is why the tests declare it first.
KeyMap controlsOn(FakeClock& clock) {
    return KeyMap([&clock] { return clock.now; });
}

void pressAll(KeyMap& controls, const std::string& keys) {
    for (const char key : keys) {
        // Plain char may be signed; the cast keeps a byte above 127 from arriving as a negative
        // key code.
        controls.press(static_cast<unsigned char>(key));
    }
}

TEST(KeyMap, DigitsMuteAndSoloChannels) {
    struct Case {
        const char* keys;
        uint16_t audible;
    };
    // Bit 0 is channel 1, so "13" gives 0x1FF - 0x001 - 0x004 = 0x1FA. A second solo replaces the
    // first, the same solo again brings all channels back, and a plain digit after a solo toggles
    // its bit on top: 0x100 becomes 0x101.
    for (const Case c : {Case{"1", 0x1FE}, Case{"11", 0x1FF}, Case{"13", 0x1FA}, Case{"@", 0x002},
                         Case{"s2", 0x002}, Case{"s2s2", 0x1FF}, Case{"s2s3", 0x004},
                         Case{"135"
                              "0",
                              0x1FF},
                         Case{"(", 0x100},
                         Case{"s9"
                              "1",
                              0x101}}) {
        FakeClock clock;
        KeyMap controls = controlsOn(clock);
        pressAll(controls, c.keys);
        EXPECT_EQ(controls.settings().audible, c.audible) << c.keys;
    }
}

TEST(KeyMap, SoloKeyWaitsForItsDigitOnlySoLong) {
    FakeClock clock;
    KeyMap controls = controlsOn(clock);
    controls.press('s');
    EXPECT_TRUE(controls.settings().soloPending);
    clock.advance(KeyMap::soloWait - std::chrono::milliseconds(1));
    EXPECT_TRUE(controls.settings().soloPending);
    // No key is pressed in between, so settings() itself must look at the clock. The wait is over
    // at exactly soloWait, not one step after it.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(controls.settings().soloPending);
    controls.press('4');  // too late: a plain mute
    // 0x1FF without bit 3 is 0x1F7; a solo still pending would have left 0x008.
    EXPECT_EQ(controls.settings().audible, 0x1F7);
}

TEST(KeyMap, KeysForThePlayAndTheScreen) {
    FakeClock clock;
    KeyMap controls = controlsOn(clock);
    EXPECT_EQ(controls.press(keyRight), ViewAction::NextOrder);
    EXPECT_EQ(controls.press(keyLeft), ViewAction::PreviousOrder);
    EXPECT_EQ(controls.press('q'), ViewAction::Quit);
    EXPECT_EQ(controls.press(keyEscape), ViewAction::Quit);
    EXPECT_EQ(controls.press(' '), ViewAction::None);
    EXPECT_TRUE(controls.settings().paused);
    controls.press(' ');
    EXPECT_FALSE(controls.settings().paused);
    pressAll(controls, "l?");
    EXPECT_TRUE(controls.settings().keepLooping);
    EXPECT_TRUE(controls.settings().showKeys);
    // Volume stays within 0..200 %.
    pressAll(controls, std::string(30, '+'));
    EXPECT_EQ(controls.settings().volumePercent, KeyMap::maxVolume);
    // Thirty presses must cover the whole way from the maximum to 0, and the extra ones must stop
    // there.
    pressAll(controls, std::string(30, '-'));
    EXPECT_EQ(controls.settings().volumePercent, 0);
    // Columns scroll only as far as the last channel.
    controls.setVisibleChannels(6);
    pressAll(controls, "]]]]]");
    // Nine channels with six visible leave 9 - 6 = 3 as the furthest first column, so the last two
    // of the five presses change nothing.
    EXPECT_EQ(controls.settings().firstChannel, 3u);
    pressAll(controls, "[[[[[");
    EXPECT_EQ(controls.settings().firstChannel, 0u);
}

// A page in the grid's place: '?' the keys, e or F1 the effects, w the build's messages; Tab goes
// on to the next (past the messages when there are none), Esc closes it and does not end the
// play; the scroll keys keep within what the page's last layout said fits.
TEST(KeyMap, PagesOpenTurnScrollAndClose) {
    FakeClock clock;
    KeyMap controls = controlsOn(clock);
    EXPECT_EQ(controls.press(keyDown), ViewAction::NotAKey) << "no page, no scrolling";
    controls.press('?');
    EXPECT_EQ(controls.settings().page, ViewPage::Keys);
    EXPECT_TRUE(controls.settings().showKeys);
    controls.setPageFit(PageFit{5, 10});
    // The moves build on each other: each row starts from the top line the row before left. With
    // this fit the top line stays within 0 to 5, so a page down from 1 stops at 5 and a page up
    // from 4 stops at 0.
    const struct {
        int key;
        size_t first;
    } moves[] = {{keyDown, 1},   {keyPageDown, 5}, {keyPageDown, 5}, {keyDown, 5}, {keyUp, 4},
                 {keyPageUp, 0}, {keyEnd, 5},      {keyHome, 0},     {keyUp, 0}};
    for (const auto& move : moves) {
        EXPECT_EQ(controls.press(move.key), ViewAction::None);
        EXPECT_EQ(controls.settings().pageFirst, move.first) << move.key;
    }
    controls.press('\t');
    EXPECT_EQ(controls.settings().page, ViewPage::Effects);
    controls.press('\t');
    EXPECT_EQ(controls.settings().page, ViewPage::Keys) << "no messages to turn to";
    EXPECT_TRUE(controls.settings().showKeys);
    controls.setMessages({"song.tune:3:4: warning: ..."});
    pressAll(controls, "\t\t");
    EXPECT_EQ(controls.settings().page, ViewPage::Messages);
    EXPECT_EQ(controls.press(keyEscape), ViewAction::None);
    EXPECT_EQ(controls.settings().page, ViewPage::None);
    EXPECT_FALSE(controls.settings().showKeys);
    controls.press(keyF1);
    EXPECT_EQ(controls.settings().page, ViewPage::Effects);
    controls.press('e');
    EXPECT_EQ(controls.settings().page, ViewPage::None) << "its own key again closes it";
    controls.press('w');
    EXPECT_EQ(controls.settings().page, ViewPage::Messages);
    EXPECT_EQ(controls.settings().pageFirst, 0u);
    EXPECT_EQ(controls.press('q'), ViewAction::Quit) << "q ends from a page too";
}

// The beat starts from the tune's (4 when it says none); b and B step it, down to none and round.
TEST(KeyMap, BeatKeysStepFromTheTunesBeat) {
    FakeClock clock;
    KeyMap controls = controlsOn(clock);
    EXPECT_EQ(controls.settings().beatRows, 4u);
    controls.setBeatRows(3);
    EXPECT_EQ(controls.settings().beatRows, 3u);
    pressAll(controls, "bb");
    // Two steps from 3 reach 6, so the keys do not simply add one row.
    EXPECT_EQ(controls.settings().beatRows, 6u);
    pressAll(controls, "BBBB");
    EXPECT_EQ(controls.settings().beatRows, 0u);
    // A 0 from the tune means it names no beat and gives 4, whereas the 0 reached by key above
    // stays as no beat.
    controls.setBeatRows(0);
    EXPECT_EQ(controls.settings().beatRows, 4u);
    EXPECT_EQ(controls.press('b'), ViewAction::None);
}

TEST(KeyMap, AKeyClearsANotice) {
    FakeClock clock;
    KeyMap controls = controlsOn(clock);
    controls.setNotice("tune.tune:3:4: expected a note");
    EXPECT_EQ(controls.settings().notice, "tune.tune:3:4: expected a note");
    controls.press('1');
    EXPECT_EQ(controls.settings().notice, "");
}

}  // namespace
