// What the editor's keys hand to the host: a note to sound on a channel, requests to play, save
// and quit, and the keys that are not the editor's at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"
#include "tests/editing/editing_fixtures.h"
#include "tests/editing/key_script.h"

namespace {

using namespace editing;

EditKeyResult pressAll(EditKeys& keys, const std::string& script) {
    EditKeyResult last;
    for (int key : editorKeys(script)) {
        last = keys.press(key);
    }
    return last;
}

TEST(KeyRequests, ATypedNoteSoundsOnItsChannelWithTheInstrumentSet) {
    TuneDocument document(fixtures::smallTune(), "f.tune");
    EditKeys keys(document);
    const EditKeyResult note = pressAll(keys, "<tab> <tab> <gt> * e");
    ASSERT_TRUE(note.audition);
    EXPECT_EQ(note.audition->channel, 2);
    EXPECT_EQ(note.audition->note, 0x64);  // E-6: the upper row plays the octave above octave 5
    EXPECT_EQ(note.audition->instrument, 2);
    const EditKeyResult off = pressAll(keys, "<up> 1");
    ASSERT_TRUE(off.audition);
    EXPECT_EQ(off.audition->note, 15);
    // A note that leaves C#0..C-8 is refused and sounds nothing.
    const EditKeyResult low = pressAll(keys, "/ / / / / / / z");
    EXPECT_FALSE(low.audition);
    EXPECT_FALSE(low.changed);
    EXPECT_NE(low.notice.find("C#0..C-8"), std::string::npos);
}

// The on-screen keyboard's notes: each semitone sounds as its key of gridNoteKeys does when typed
// (channel, note and instrument), at any octave, enters nothing, and sounds nothing where the
// typed note would be refused.
TEST(KeyRequests, AnOnScreenKeyboardsNoteSoundsAsItsTypedKeyAndEntersNothing) {
    const std::string keysBySemitone = gridNoteKeys();
    ASSERT_EQ(keysBySemitone.size(), 29u);
    for (const char* octave : {"", "*", "/ / / /", "* * *"}) {
        for (size_t semitone = 0; semitone < keysBySemitone.size(); ++semitone) {
            TuneDocument document(fixtures::smallTune(), "f.tune");
            EditKeys keys(document);
            pressAll(keys, std::string("<tab> <tab> <gt> ") + octave);
            const std::string before = document.text();
            const std::optional<Audition> sounded = keys.auditionOf(static_cast<int>(semitone));
            EXPECT_EQ(document.text(), before);
            const EditKeyResult typed = keys.press(keysBySemitone[semitone]);
            ASSERT_EQ(sounded.has_value(), typed.audition.has_value()) << octave << " " << semitone;
            if (sounded) {
                EXPECT_EQ(sounded->channel, typed.audition->channel);
                EXPECT_EQ(sounded->note, typed.audition->note) << octave << " " << semitone;
                EXPECT_EQ(sounded->instrument, typed.audition->instrument);
            }
        }
    }
    TuneDocument document(fixtures::smallTune(), "f.tune");
    EXPECT_FALSE(EditKeys(document).auditionOf(-1));
}

TEST(KeyRequests, ThePanelSoundsItsInstrumentAndSoundsItAgainAsAFieldChanges) {
    TuneDocument document(fixtures::smallTune(), "f.tune");
    EditKeys keys(document);
    const EditKeyResult heard = pressAll(keys, "<F3> z");
    ASSERT_TRUE(heard.audition);
    EXPECT_EQ(heard.audition->note, 0x3C);  // C-4
    EXPECT_FALSE(heard.changed);
    const EditKeyResult changed = pressAll(keys, "<down> 3");  // algorithm 3
    EXPECT_TRUE(changed.changed);
    ASSERT_TRUE(changed.audition);
    EXPECT_EQ(changed.audition->note, 0x3C);
    EXPECT_NE(document.text().find("    algorithm 3\n"), std::string::npos);
}

struct Asked {
    const char* keys;
    bool edited;  // the text is changed first
    EditRequest request;
    const char* fileName;
};

TEST(KeyRequests, PlaySaveAndQuitGoToTheHostAndAQuitOverChangesAsksFirst) {
    const Asked asked[] = {
        {"<F5>", false, EditRequest::PlaySong, ""},
        {"<F6>", false, EditRequest::PlayPattern, ""},
        {"<F7>", false, EditRequest::PlayFromCursor, ""},
        {"<F8>", false, EditRequest::Stop, ""},
        {"<C-s>", true, EditRequest::Save, ""},
        {"<C-g> <bs> <bs> <bs> <bs> <bs> <bs> g.tune <enter>", true, EditRequest::SaveAs, "g.tune"},
        {"<C-q>", false, EditRequest::Quit, ""},
        {"<C-q>", true, EditRequest::None, ""},
        {"<C-q> d", true, EditRequest::Quit, ""},
        {"<C-q> s", true, EditRequest::SaveAndQuit, ""},
        {"<C-q> x", true, EditRequest::None, ""},
        {"<F3> <C-b>", false, EditRequest::OpenBank, ""},
    };
    for (const Asked& a : asked) {
        SCOPED_TRACE(a.keys);
        TuneDocument document(fixtures::smallTune(), "f.tune");
        EditKeys keys(document);
        if (a.edited) {
            keys.press('x');
        }
        const EditKeyResult result = pressAll(keys, a.keys);
        EXPECT_EQ(result.request, a.request);
        EXPECT_EQ(result.fileName, a.fileName);
    }
    // The bank file a host asks for comes back with its name.
    {
        TuneDocument document(fixtures::smallTune(), "f.tune");
        EditKeys keys(document);
        keys.askBankFile();
        const EditKeyResult result = pressAll(keys, "gm.op2 <enter>");
        EXPECT_EQ(result.request, EditRequest::OpenBank);
        EXPECT_EQ(result.fileName, "gm.op2");
    }
    // After a question answered "back", the editor takes keys again.
    TuneDocument document(fixtures::smallTune(), "f.tune");
    EditKeys keys(document);
    pressAll(keys, "x <C-q> x");
    EXPECT_EQ(keys.prompt().kind, PromptKind::None);
    EXPECT_TRUE(pressAll(keys, "<up> c").changed);
}

TEST(KeyRequests, AltKeysAndThePlayKeysAreLeftToThePlayView) {
    TuneDocument document(fixtures::smallTune(), "f.tune");
    EditKeys keys(document);
    for (int key : editorKeys("<A-1> <A-q> <A-left> <space> ? + - [ ] l <esc>")) {
        EXPECT_FALSE(keys.press(key).taken) << key;
    }
    EXPECT_FALSE(document.modified());
}

}  // namespace

namespace {

// A new pattern typed into and undone twice: the grid goes back to the pattern of the position the
// order list marks, not to the pattern that is gone; a redo brings the pattern back, and the
// grid still shows the marked position's.
TEST(KeyRequests, UndoingANewPatternShowsThePatternAtTheMarkedPosition) {
    for (const fixtures::NamedSource& source : fixtures::allSources()) {
        SCOPED_TRACE(source.name);
        TuneDocument document(source.text, "f.tune");
        EditKeys keys(document);
        const std::vector<OrderWord> before = document.outline().orderEntries();
        if (before.empty() || before[0].value < 0) {
            continue;
        }
        pressAll(keys, "<C-a> z");
        ASSERT_EQ(keys.orderPosition(), 1u);
        pressAll(keys, "<C-z> <C-z>");
        ASSERT_EQ(document.outline().orderEntries().size(), before.size());
        const size_t marked = keys.orderPosition();
        ASSERT_LT(marked, before.size());
        EXPECT_EQ(keys.cursor().block.number, before[marked].value)
            << "the grid shows pattern " << int(keys.cursor().block.number) << ", gone";
        pressAll(keys, "<C-y>");
        const std::vector<OrderWord> after = document.outline().orderEntries();
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(keys.cursor().block.number, after[keys.orderPosition()].value);
    }
}

}  // namespace
