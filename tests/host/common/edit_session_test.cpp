// One editing session, as both hosts drive it: which keys the editor takes, which the play view
// keeps, and the screen it lays out.
#include <gtest/gtest.h>

#include <string>

#include "editing/keys/editor_key_codes.h"
#include "host/common/edit_session.h"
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
    EXPECT_EQ(lines[4].text, "  The grid");
}

}  // namespace
