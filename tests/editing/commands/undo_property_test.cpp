// Random command sequences (fixed seeds) on every fixture: each state builds or says why at a
// place of its text, the grid the editor reads from the text is the grid the built image plays,
// and as many undos as changes give back the original text byte for byte, redos the last one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editing/commands/tune_document.h"
#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"
#include "editing/text/block_cells.h"
#include "playback/view/pattern_grid.h"
#include "player/player_view.h"
#include "player/tune_player.h"
#include "tests/editing/commands/random_commands.h"
#include "tests/editing/editing_fixtures.h"

namespace {

using namespace editing;

// With 60 commands a run this makes 720 commands for each fixture, and every one of them is
// followed by a full build, so raising either number lengthens the test in proportion.
constexpr int seeds = 12;
constexpr int commandsPerRun = 60;

// Stands in for the sound chip. The player wants a function to send register writes to, while
// these tests only look at the patterns it has loaded.
void noWrite(void*, uint16_t, uint8_t) {}

// A refusal names the file, a line of the text and a column.
void expectPlacedFault(const TuneDocument& document, const Refusal& refusal) {
    const std::string prefix =
        "f.tune:" + std::to_string(refusal.line) + ":" + std::to_string(refusal.column) + ": ";
    EXPECT_EQ(refusal.reason.substr(0, prefix.size()), prefix) << refusal.reason;
    EXPECT_GE(refusal.line, 1);
    // The outline is that of the text just built, so its line count is the right limit; lines
    // count from 1, which makes the last line equal to the count.
    EXPECT_LE(static_cast<size_t>(refusal.line), document.outline().lines().size());
}

// Every written pattern's cells as the editor reads them from the text against the cells its
// image plays. A short pattern's last row has the ending jump as channel 1's last entry, which
// the image's grid shows there, and so has a silent full one's (a block is never empty): that
// cell is left out.
void expectGridsMatch(const TuneDocument& document, const std::vector<uint8_t>& image) {
    auto player = std::make_unique<TunePlayer>();
    // load is given no length, so the image must be a complete one; the caller makes sure that it
    // is not empty before coming here.
    player->load(image.data(), noWrite, nullptr);
    const PlayerView view(*player);
    for (const Section& section : document.outline().sections()) {
        // Passes over sections that are not patterns, and over a pattern section that is not the
        // one the outline finds for its number. Cells are read by number, so such a section would
        // be checked against another one's rows.
        if (section.kind != SectionKind::Pattern ||
            document.outline().block(authoring::BlockKind::Pattern, section.number) != &section) {
            continue;
        }
        const std::vector<GridRow> played = patternGrid(view.patternBlock(section.number));
        const BlockRef block{authoring::BlockKind::Pattern, section.number};
        // Takes a pass of its own over the whole pattern, because the comparison below must
        // already know whether any cell is filled when it decides about the last row.
        bool silent = true;
        for (uint8_t row = 0; row < section.rows; ++row) {
            for (uint8_t column = 0; column < 9; ++column) {
                const CellRead read =
                    readCell(document.outline(), document.text(), block, row, column);
                silent = silent && shownCell(read.value) == "... .. ....";
            }
        }
        for (uint8_t row = 0; row < section.rows; ++row) {
            for (uint8_t column = 0; column < 9; ++column) {
                // In a pattern of 4 rows this leaves out channel 1 of row 3 and nothing else. A
                // full pattern with at least one filled cell is compared in every cell.
                if ((section.rows < fullBlockRows || silent) && row + 1 == section.rows &&
                    column == 0) {
                    continue;
                }
                const CellRead read =
                    readCell(document.outline(), document.text(), block, row, column);
                // Fatal, so one wrong cell does not bring a message for each cell after it. It
                // only ends this function, though, and the caller has to ask for the failure
                // itself.
                ASSERT_EQ(shownCell(read.value), played[row][column])
                    << "pattern " << int(section.number) << " row " << int(row) << " channel "
                    << column + 1;
            }
        }
    }
}

class UndoProperty : public ::testing::TestWithParam<fixtures::NamedSource> {};

// Each seed starts from a fresh document and goes through commands, a full undo, a full redo and a
// counted undo. The first three show that the texts come back, the last that the number of steps
// is exact.
TEST_P(UndoProperty, RandomCommandsBuildOrSayWhereAndUndoToTheByte) {
    const fixtures::NamedSource& source = GetParam();
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeded with the loop's number, so a failing run can be repeated from the seed in the
        // trace.
        std::mt19937 random(static_cast<uint32_t>(seed));
        TuneDocument document(source.text, "f.tune");
        size_t changes = 0;
        for (int i = 0; i < commandsPerRun; ++i) {
            // The outline is asked for again for each command, as the one before may have added or
            // removed the very sections the next is drawn from.
            const EditOutcome outcome = document.apply(randomCommand(document.outline(), random));
            // Refused commands and those without effect are not counted, and so must not leave an
            // undo step either.
            changes += outcome.changed ? 1 : 0;
            const authoring::BuildResult& built = document.build();
            if (built.refusal) {
                // A refused build is a normal state here, since some commands put faults into the
                // text on purpose; what is tested is that the refusal says where.
                expectPlacedFault(document, built.refusal);
            } else {
                ASSERT_FALSE(built.image.empty());
                expectGridsMatch(document, built.image);
            }
            // A fatal failure in a helper returns only from the helper. Without this test the run
            // would go on with a broken state, and the message would not show the text that caused
            // it.
            if (::testing::Test::HasFatalFailure()) {
                FAIL() << "after command " << i << ":\n" << document.text();
            }
        }
        EXPECT_EQ(document.undoCount(), changes);
        // Kept before the undo loop, as the redo loop has to arrive at this same text.
        const std::string edited = document.text();
        while (document.undo()) {
        }
        EXPECT_EQ(document.text(), source.text);
        while (document.redo()) {
        }
        EXPECT_EQ(document.text(), edited);
        // The loop above stops whenever undo says so and would not notice a step too many or too
        // few. Here each of the counted undos must succeed, and the next one must find nothing
        // left.
        for (size_t i = 0; i < changes; ++i) {
            ASSERT_TRUE(document.undo());
        }
        EXPECT_FALSE(document.undo());
        EXPECT_EQ(document.text(), source.text);
    }
}

// Keys of every place at random, prompts and all: whatever they do, the text goes back.
TEST_P(UndoProperty, RandomKeysUndoToTheByte) {
    namespace keys = editing::keys;
    // Each entry is equally likely. The mix moves between places, opens prompts and types into
    // them, so letters and digits also arrive where they are not notes.
    const std::vector<int> pool = {'z',
                                   'x',
                                   'q',
                                   '2',
                                   '1',
                                   '.',
                                   '0',
                                   '7',
                                   'a',
                                   'f',
                                   'c',
                                   '/',
                                   '*',
                                   '{',
                                   '}',
                                   '<',
                                   '>',
                                   keys::up,
                                   keys::down,
                                   keys::left,
                                   keys::right,
                                   keys::tab,
                                   keys::backTab,
                                   keys::pageDown,
                                   keys::home,
                                   keys::end,
                                   keys::shift | keys::down,
                                   keys::shift | keys::right,
                                   keys::insert,
                                   keys::deleteKey,
                                   keys::backspace,
                                   keys::enter,
                                   keys::escape,
                                   keys::ctrl('c'),
                                   keys::ctrl('x'),
                                   keys::ctrl('v'),
                                   keys::ctrl('e'),
                                   keys::ctrl('d'),
                                   keys::ctrl('r'),
                                   keys::ctrl('k'),
                                   keys::ctrl('a'),
                                   keys::ctrl('o'),
                                   keys::ctrl('p'),
                                   keys::ctrl('b'),
                                   keys::ctrl('l'),
                                   keys::ctrl('z'),
                                   keys::ctrl('y'),
                                   keys::pageUp,
                                   keys::function(2),
                                   keys::function(3),
                                   keys::function(4),
                                   'n',
                                   'r',
                                   ' ',
                                   '3',
                                   '9'};
    const fixtures::NamedSource& source = GetParam();
    // Summed over all the seeds, because a single run may happen to change little.
    size_t changes = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<uint32_t>(seed));
        TuneDocument document(source.text, "f.tune");
        EditKeys editor(document);
        for (int i = 0; i < 150; ++i) {
            // Prompts that a key opens are left open, so the keys that follow act inside them.
            editor.press(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)]);
        }
        // Read before the loop below empties it. Undo keys are in the pool too, so this counts the
        // steps still open to undo at the end of the run and not every change made.
        changes += document.undoCount();
        while (document.undo()) {
        }
        EXPECT_EQ(document.text(), source.text);
    }
    // Guards against a test that passes because nothing happened: with 12 seeds, more than 120
    // changes must remain from 1800 keys.
    EXPECT_GT(changes, static_cast<size_t>(seeds) * 10) << "the keys changed the text";
}

// Where the editor stands agrees with itself: the grid shows the pattern at the order position
// the order list marks (unless that position is a jump, or the grid shows a riff), and the
// cursor is inside the block shown.
void expectStandingAgrees(const TuneDocument& document, const EditKeys& editor) {
    const GridCursor& cursor = editor.cursor();
    // The limits are taken from the block the cursor is in, so they hold for a short pattern or a
    // riff as well as for a full pattern.
    EXPECT_LT(cursor.row, blockRows(document.outline(), cursor.block));
    EXPECT_LT(cursor.column, blockColumns(cursor.block));
    const std::vector<OrderWord>& orders = document.outline().orderEntries();
    // With no entries there is nothing to mark, and the position must have gone back to 0 and not
    // stay where a deleted entry was.
    if (orders.empty()) {
        EXPECT_EQ(editor.orderPosition(), 0u);
        return;
    }
    // Fatal, because the next line uses the position as an index.
    ASSERT_LT(editor.orderPosition(), orders.size());
    const int entry = orders[editor.orderPosition()].value;
    // Only values from 0 to 0x7F name a pattern. From 0x80 up an entry is a jump, as 0x81 is to
    // position 1, and a negative value names no pattern to compare with.
    if (cursor.block.kind == authoring::BlockKind::Pattern && entry >= 0 && entry < 0x80) {
        EXPECT_EQ(cursor.block.number, entry)
            << "the grid shows pattern " << int(cursor.block.number) << ", the order list marks "
            << "position " << editor.orderPosition() << ", which plays pattern " << entry;
    }
}

// Keys of every place at random, undos and redos among them: after every key, and after every
// undo and redo of all of them, the grid, the order mark and the cursor agree.
TEST_P(UndoProperty, TheGridTheOrderMarkAndTheCursorAgreeAfterEveryKeyUndoAndRedo) {
    namespace keys = editing::keys;
    // Keys listed twice, undo and F4, are drawn twice as often as the others.
    const std::vector<int> pool = {'z',
                                   'x',
                                   '1',
                                   keys::up,
                                   keys::down,
                                   keys::left,
                                   keys::right,
                                   keys::tab,
                                   keys::home,
                                   keys::end,
                                   keys::pageDown,
                                   keys::insert,
                                   keys::deleteKey,
                                   keys::backspace,
                                   keys::enter,
                                   keys::escape,
                                   keys::ctrl('a'),
                                   keys::ctrl('o'),
                                   keys::ctrl('p'),
                                   keys::ctrl('z'),
                                   keys::ctrl('z'),
                                   keys::ctrl('y'),
                                   keys::ctrl('x'),
                                   keys::ctrl('v'),
                                   keys::shift | keys::down,
                                   keys::function(2),
                                   keys::function(4),
                                   keys::function(4),
                                   'n',
                                   'c',
                                   '3',
                                   '0',
                                   '\n'};
    const fixtures::NamedSource& source = GetParam();
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<uint32_t>(seed));
        TuneDocument document(source.text, "f.tune");
        EditKeys editor(document);
        for (int i = 0; i < 150; ++i) {
            const int key = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
            editor.press(key);
            // Any prompt is closed at once, so the check below looks at the editor outside prompts
            // and the next key is not taken as an answer.
            if (editor.prompt().kind != PromptKind::None) {
                editor.press(keys::escape);
            }
            expectStandingAgrees(document, editor);
            // The helper's checks are mostly not fatal, so any failure is looked for here;
            // stopping at the first one names the key that broke the agreement.
            if (::testing::Test::HasFailure()) {
                FAIL() << "after key " << i << " (" << key << ")";
            }
        }
        // First undoes until a press changes nothing, then redoes the same way, so the states
        // passed in the random run are visited again in both directions.
        for (const int key : {keys::ctrl('z'), keys::ctrl('y')}) {
            // The limit of 400 is tested before the key is pressed and ends the loop even if
            // presses went on reporting changes.
            for (size_t step = 0; step < 400 && editor.press(key).changed; ++step) {
                expectStandingAgrees(document, editor);
                if (::testing::Test::HasFailure()) {
                    FAIL() << (key == keys::ctrl('z') ? "undo " : "redo ") << step;
                }
            }
        }
    }
}

// Each test of the suite runs once for every fixture source, so a source added to the fixtures is
// covered by all of them.
INSTANTIATE_TEST_SUITE_P(Fixtures, UndoProperty, ::testing::ValuesIn(fixtures::allSources()),
                         [](const ::testing::TestParamInfo<fixtures::NamedSource>& param) {
                             return fixtures::testName(param.param.name);
                         });

}  // namespace
