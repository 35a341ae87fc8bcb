// The editor's keys as a state machine: a key script in, source text and built image out, and
// what the keys hand to the host (a note to sound, a request) where that is the point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/commands/new_tune.h"
#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"
#include "tests/editing/editing_fixtures.h"
#include "tests/editing/key_script.h"

namespace {

using fixtures::replaced;
using namespace editing;

// Bound before `cases` is filled: globals in one source file are initialized in the order they are
// defined, so `small` and `smallPattern` have to stay above the table that copies them.
const std::string& small = fixtures::smallTune();

// The small fixture written otherwise, as the document cases write it.
std::string alike(const std::string& blocks, const std::string& orders = "order 0",
                  const std::string& instrumentLines = "op 1 ..S. 1 0 0 15 4 4 8 0\n") {
    // `orders` comes without a newline, which is added here, while `instrumentLines` and `blocks`
    // have to bring their own. Speed 6 and instrument 01 "Lead" are fixed, so this fits only cases
    // that leave those two alone.
    return "tune\nspeed 6\ninstrument 01 \"Lead\"\n" + instrumentLines + orders + "\n" + blocks;
}

// The new tune's header and instruments, as written in the new tune, and these blocks.
std::string newTuneWith(const std::string& blocks) {
    const std::string text = newTuneText();
    // Everything before the first "order 0" is kept and the rest, patterns included, is replaced.
    // This relies on the new tune containing that text; without it `find` gives npos and the whole
    // tune would stay in front of the blocks.
    return text.substr(0, text.find("order 0")) + "order 0\n" + blocks;
}

// Rows 01 and 03 are left out, and row 02 spells out the empty first channel that the fixture
// leaves blank. Cases whose edits don't change the music compare against this as it stands.
const std::string smallPattern =
    "pattern 0 rows 4\n00 | C-4 01 ....\n02 | ... .. .... | E-4 01 0C20\n";

struct KeyCase {
    const char* name;
    // Also the text that undoing every change has to bring back, faulty lines included.
    std::string start;
    std::string keys;
    // Compared character by character, so column alignment and untouched comments count too.
    std::string expected;
    std::string alike;  // builds the image the edited text builds
};

// Text and image are given separately because one can change without the other: the inserted and
// deleted row leaves a blank row 03 in the text, yet builds the same image as before. In the block
// cases the selection covers rows 00 to 02 and reaches the second channel. Pasted at row 03, the
// last of four, only its first row lands; cut and pasted at row 01, C-4 moves to 01 and E-4 from
// 02 to 03. Typed level 40 is written as 63 - 40 = 23.
const std::vector<KeyCase> cases = {
    {"a drum and bass pattern from a new tune", newTuneText(), keyScriptFile("drum_and_bass.keys"),
     fixtures::replaced(newTuneText(), "pattern 0\n",
                        "pattern 0 rows 4\n00 | C-2 01 .... | C-3 02 0240\n"
                        "02 | G-2 01 .... | ... .. .... | C-4 03 ....\n"
                        "03 | === .. .... | C-3 02 0240\n"),
     newTuneWith("pattern 0 rows 4\n"
                 "00 | C-2 01 .... | C-3 02 0240 | ... .. .... | ... .. ....\n"
                 "01 | ... .. ....\n"
                 "02 | G-2 01 .... | ... .. .... | C-4 03 .... | ... .. ....\n"
                 "03 | === .. .... | C-3 02 0240\n")},
    {"a block copied with Shift and the arrows, pasted lower down", small,
     "<S-down> <S-down> <S-right> <S-right> <S-right> <S-right> <S-right> <S-right> <S-right> "
     "<C-c> <btab> <down> <C-v>",
     small + "03 | C-4 01 ....\n", alike(smallPattern + "03 | C-4 01 ....\n")},
    {"a block cut, and pasted on the row below its first", small,
     "<S-down> <S-down> <S-right> <S-right> <S-right> <S-right> <S-right> <S-right> <S-right> "
     "<C-x> <btab> <up> <C-v>",
     replaced(replaced(small, "00 | C-4 01 ....", "00 | ... .. ...."), "02 | | E-4 01 0C20\n",
              "01 | C-4 01 ....\n02 | | ... .. ....\n03 | | E-4 01 0C20\n"),
     alike("pattern 0 rows 4\n01 | C-4 01 ....\n03 | ... .. .... | E-4 01 0C20\n")},
    {"a selection transposed by an octave and a semitone", small,
     "<S-down> <S-down> <S-down> <C-r> <C-e>", replaced(small, "C-4 01", "C#5 01"),
     alike("pattern 0 rows 4\n00 | C#5 01 ....\n02 | ... .. .... | E-4 01 0C20\n")},
    {"a row inserted in a channel and deleted again", small, "<down> <tab> <ins> <bs>",
     replaced(small, "02 | | E-4 01 0C20\n", "02 | | E-4 01 0C20\n03 | | ... .. ....\n"),
     alike(smallPattern)},
    {"order positions added and typed, and a note into the new position's pattern", small,
     "<F4> <ins> <ins> 1 <enter> z",
     replaced(small, "order 0\n", "order 0 0 1\n") + "\npattern 1\n00 | C-4 01 ....\n",
     alike(smallPattern + "pattern 1\n00 | C-4 01 ....\n", "order 0 0 1")},
    {"a new pattern after the position shown", small, "<C-a> z",
     replaced(small, "order 0\n", "order 0 1\n") + "\npattern 1 rows 4\n00 | C-4 01 ....\n",
     alike(smallPattern + "pattern 1 rows 4\n00 | C-4 01 ....\n", "order 0 1")},
    // Levels go louder up: 40 typed is attenuation 23, and a step down from the loudest is 1.
    {"an operator's level typed in the panel, the next operator's stepped down", small,
     "<F3> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> "
     "<down> <down> <down> 40 <right> <pgdn>",
     replaced(small, "1   0     0     15     4       4       8    0\n",
              "1   0    23     15     4       4       8    0\n"
              "    op 2  ....    0   0     1      0     0       0       0    0\n"),
     alike(smallPattern, "order 0", "op 1 ..S. 1 0 23 15 4 4 8 0\nop 2 .... 0 0 1 0 0 0 0 0\n")},
    {"a sustain level stepped up in the panel: louder, attenuation down", small,
     "<F3> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> <down> "
     "<down> <down> <down> <down> <down> <down> <pgup> <pgup>",
     replaced(small, "1   0     0     15     4       4       8    0\n",
              "1   0     0     15     4       2       8    0\n"),
     alike(smallPattern, "order 0", "op 1 ..S. 1 0 0 15 4 2 8 0\n")},
    {"a faulty line edited as text", replaced(small, "    speed 6", "    sped 6"),
     "<C-l> <bs> <bs> <bs> <bs> <bs> <bs> speed <space> 6 <enter>", small, alike(smallPattern)},
    {"a letter in a hex field enters nothing", small, "<right> <right> <right> q g", small,
     alike(smallPattern)},
    {"undo and redo", small, "x <C-z> <C-y>", replaced(small, "C-4 01", "D-4 01"),
     alike("pattern 0 rows 4\n00 | D-4 01 ....\n02 | ... .. .... | E-4 01 0C20\n")},
};

// The parameter is an index into `cases`, so both the test body and the name generator look the
// case up there.
class KeyCases : public ::testing::TestWithParam<size_t> {};

TEST_P(KeyCases, KeysLeaveTheTextAndBuildTheImage) {
    const KeyCase& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    TuneDocument document(c.start, "f.tune");
    EditKeys keys(document);
    for (int key : editorKeys(c.keys)) {
        // A misspelt key name in a script comes back as -1 and ends the test here, before it
        // reaches the editor.
        ASSERT_GE(key, 0) << c.keys;
        keys.press(key);
    }
    EXPECT_EQ(document.text(), c.expected);
    const authoring::BuildResult& built = document.build();
    // Both builds have to succeed before their images are compared, so two refused tunes can't
    // pass as a match.
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    const authoring::BuildResult expected = authoring::buildTune(c.alike, "alike.tune");
    ASSERT_FALSE(expected.refusal) << expected.refusal.reason;
    EXPECT_EQ(built.image, expected.image);
    // Undoes until nothing is left instead of counting keys, since moves and refused keys change
    // nothing. There is no step expression: the loop ends because each Ctrl-Z is expected to lower
    // the undo count.
    for (int key = keys::ctrl('z'); document.undoCount() > 0;) {
        keys.press(key);
    }
    EXPECT_EQ(document.text(), c.start);
}

// The range is half-open, 0 to size - 1, and follows the table, so a new case needs only a new
// entry in `cases`.
INSTANTIATE_TEST_SUITE_P(Table, KeyCases, ::testing::Range<size_t>(0, cases.size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so two case names that differ only in punctuation would collide.
                             return fixtures::testName(cases[param.param].name);
                         });

}  // namespace
