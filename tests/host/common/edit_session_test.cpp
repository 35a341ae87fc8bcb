// One editing session, as both hosts drive it: which keys the editor takes, which the play view
// keeps, and the screen it lays out.
#include <gtest/gtest.h>

#include <string>

#include "editing/keys/editor_key_codes.h"
#include "host/common/edit_session.h"
#include "host/common/editor_key_help.h"
#include "host/common/editor_view.h"

namespace {

namespace keys = editing::keys;

const std::string tuneText =
    "tune\n  speed 6\ninstrument 01 \"Lead\"\n  op 1 ..S. 1 0 0 15 4 4 8 0\n"
    "order 0 1\npattern 0 rows 4\n00 | C-4 01 ....\npattern 1 rows 4\n00 | E-4 01 ....\n";

EditSession session(const std::string& text = tuneText) {
    return EditSession(text, "s.tune", [] { return KeyMap::Clock::time_point(); });
}

TEST(EditSession, AltKeysArePlayKeysAndThePlayKeysTheEditorLeavesWorkWithoutAlt) {
    EditSession s = session();
    s.press(keys::alt | '1');
    EXPECT_EQ(s.playKeys().settings().audible, allPlayerChannels & ~1u);
    EXPECT_FALSE(s.document().modified());
    s.press('1');  // in the note field: a key off
    EXPECT_TRUE(s.document().modified());
    s.press('!');  // Shift-1: solo channel 1, as in play
    EXPECT_EQ(s.playKeys().settings().audible, 1u);
    s.press('+');
    EXPECT_EQ(s.playKeys().settings().volumePercent, 110);
    s.press('?');
    EXPECT_TRUE(s.playKeys().settings().showKeys);
}

TEST(EditSession, SpacePlaysFromTheCursorWhenNothingPlaysAndPausesAPlay) {
    EditSession s = session();
    EXPECT_EQ(s.press(' ').edit.request, editing::EditRequest::PlayFromCursor);
    EXPECT_FALSE(s.playKeys().settings().paused);
    s.setPlaying(true);
    EXPECT_EQ(s.press(' ').edit.request, editing::EditRequest::None);
    EXPECT_TRUE(s.playKeys().settings().paused);
}

TEST(EditSession, TheOrderArrowsMoveTheGridWhenStoppedAndSeekAPlay) {
    EditSession s = session();
    s.press(keys::alt | keys::right);
    EXPECT_EQ(s.keys().orderPosition(), 1u);
    EXPECT_EQ(s.keys().cursor().block.number, 1);
    s.setPlaying(true);
    EXPECT_EQ(s.press(keys::alt | keys::left).play, ViewAction::PreviousOrder);
    EXPECT_EQ(s.keys().orderPosition(), 1u);
}

TEST(EditSession, EscEndsOrAsksFirstOverChanges) {
    EditSession s = session();
    EXPECT_EQ(s.press(keys::escape).edit.request, editing::EditRequest::Quit);
    s.press('x');
    EXPECT_EQ(s.press(keys::escape).edit.request, editing::EditRequest::None);
    EXPECT_EQ(s.keys().prompt().kind, editing::PromptKind::Quit);
    EXPECT_EQ(s.press('d').edit.request, editing::EditRequest::Quit);
}

// The span of `style` on a line, as text.
std::string styled(const ViewLine& line, ViewStyle style) {
    for (const ViewSpan& span : line.spans) {
        if (span.style == style) {
            return line.text.substr(span.start, span.length);
        }
    }
    return "";
}

TEST(EditorView, EverySizeGetsItsLinesAndTheCursorMarksItsField) {
    EditSession s = session();
    for (const auto& [width, height] : {std::pair{120, 30}, {40, 10}, {12, 3}, {1, 1}}) {
        const std::vector<ViewLine> lines = layoutEditor(s, EditorSound(), width, height);
        ASSERT_EQ(lines.size(), static_cast<size_t>(height));
        for (const ViewLine& line : lines) {
            EXPECT_LE(line.text.size(), static_cast<size_t>(width)) << line.text;
        }
    }
    s.press(keys::right);  // the instrument's first digit
    std::vector<ViewLine> lines = layoutEditor(s, EditorSound(), 120, 30);
    EXPECT_EQ(lines[4].text.substr(0, 15), "00|C-4 01 ....|");
    EXPECT_EQ(styled(lines[4], ViewStyle::Cursor), "0");
    s.press(keys::shift | keys::down);
    lines = layoutEditor(s, EditorSound(), 120, 30);
    EXPECT_EQ(styled(lines[4], ViewStyle::Selected), "C-4 01 ....");
}

TEST(EditorView, AFaultShowsAtItsPlaceAndThePanelAndTheKeysTakeTheGridsRoom) {
    EditSession s = session(tuneText + "01 | ~~~ 01 ....\n");
    std::vector<ViewLine> lines = layoutEditor(s, EditorSound(), 120, 30);
    EXPECT_EQ(lines[1].text.substr(0, 32), "s.tune:10:6: expected a note C#0");
    EXPECT_EQ(styled(lines[1], ViewStyle::Error), lines[1].text);
    s.press(keys::function(3));
    lines = layoutEditor(s, EditorSound(), 120, 30);
    EXPECT_EQ(lines[4].text, "  instrument 01  \"Lead\"");
    s.press('?');
    lines = layoutEditor(s, EditorSound(), 120, 30);
    EXPECT_EQ(lines[4].text, "  Keys");
    EXPECT_EQ(lines[5].text, "  The grid (F2)");
}

// Esc in the instrument panel or the order list goes back to the grid; only from the grid does
// it end the editor.
TEST(EditSession, EscInAPanelGoesBackToTheGrid) {
    EditSession s = session();
    for (const int panel : {keys::function(3), keys::function(4)}) {
        s.press(panel);
        ASSERT_NE(s.keys().focus(), editing::EditFocus::Grid);
        EXPECT_EQ(s.press(keys::escape).edit.request, editing::EditRequest::None);
        EXPECT_EQ(s.keys().focus(), editing::EditFocus::Grid);
    }
    EXPECT_EQ(s.press(keys::escape).edit.request, editing::EditRequest::Quit);
}

// The status line reads out the command of the cell under the cursor, as the player would.
TEST(EditorView, TheStatusLineDescribesTheCommandUnderTheCursor) {
    EditSession s = session(
        "tune\n  speed 6\ninstrument 01 \"Lead\"\n  op 1 ..S. 1 0 0 15 4 4 8 0\n"
        "order 0\npattern 0 rows 4\n00 | C-4 01 0C20\n01 | ... .. 0A03\n");
    EXPECT_NE(layoutEditor(s, EditorSound(), 120, 30)[1].text.find("0C20: volume 20 of 40"),
              std::string::npos);
    s.press(keys::down);
    EXPECT_NE(
        layoutEditor(s, EditorSound(), 120, 30)[1].text.find("0A03: volume slide down 03 a tick"),
        std::string::npos);
    s.press(keys::down);
    EXPECT_EQ(layoutEditor(s, EditorSound(), 120, 30)[1].text.find(": "), std::string::npos)
        << "an empty cell says nothing";
}

// '?' at 80x24 lists every place's keys within 80 columns, a screen at a time: the arrows, PgUp
// PgDn, Home and End move through it (and not the cursor), Tab turns to the effect reference,
// Esc goes back to the grid with the cursor where it was.
TEST(EditorView, TheKeyListScrollsAndFitsTheScreen) {
    EditSession s = session(tuneText);
    const auto shown = [&](PageFit* fit = nullptr) {
        std::string text;
        for (const ViewLine& line : layoutEditor(s, EditorSound(), 80, 24, fit)) {
            EXPECT_LE(line.text.size(), 80u);
            text += line.text + "\n";
        }
        return text;
    };
    const auto press = [&](int key) {
        PageFit fit;
        shown(&fit);
        s.playKeys().setPageFit(fit);
        s.press(key);
    };
    const uint8_t row = s.keys().cursor().row;
    press('?');
    EXPECT_NE(shown().find("lines 1-"), std::string::npos) << shown();
    // Every entry comes into view on the way down, its keys at the start of a line.
    std::string seen = shown();
    for (int i = 0; i < 20; ++i) {
        press(keys::pageDown);
        seen += shown();
    }
    for (const KeyHelp& entry : editorKeyHelp()) {
        const std::string line = entry.keys[0] != '\0' ? std::string(entry.keys) : entry.does;
        EXPECT_NE(seen.find(entry.keys[0] != '\0' ? "\n  " + line : line), std::string::npos)
            << line;
    }
    EXPECT_NE(shown().find("the player's keys"), std::string::npos) << shown();
    press(keys::home);
    EXPECT_NE(shown().find("  The grid (F2)"), std::string::npos) << shown();
    press(keys::down);
    EXPECT_EQ(shown().find("  The grid (F2)"), std::string::npos) << shown();
    press(keys::end);
    const std::string last = shown();
    press(keys::down);
    EXPECT_EQ(shown(), last) << "past the end";
    press(keys::up);
    EXPECT_NE(shown(), last);
    EXPECT_EQ(s.keys().cursor().row, row) << "the arrows moved the cursor too";
    press('\t');
    EXPECT_NE(shown().find("  Effects"), std::string::npos) << shown();
    EXPECT_NE(shown().find("0CPP  volume 00..40"), std::string::npos) << shown();
    press(keys::escape);
    EXPECT_NE(shown().find("|"), std::string::npos) << "the grid is back\n" << shown();
    EXPECT_EQ(s.keys().prompt().kind, editing::PromptKind::None);
    EXPECT_FALSE(s.keys().press(0).request == editing::EditRequest::Quit);
}

}  // namespace
