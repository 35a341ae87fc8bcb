// A bank open on the editor's instrument panel, as both hosts drive it: chosen from, heard on
// the panel's note keys with the chosen instrument, taken into the tune as one change undo
// takes back, and closed; and the phrase fmtune bank play strikes, which sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/image_codec.h"
#include "authoring/tune_authoring.h"
#include "editing/keys/editor_key_codes.h"
#include "host/common/bank_output.h"
#include "host/common/edit_session.h"
#include "host/common/editor_view.h"
#include "playback/intake/tune_intake.h"
#include "playback/model/audition_model.h"
#include "tests/banks/bank_fixtures.h"

namespace {

namespace keys = editing::keys;
using namespace bank_fixtures;

const std::string tuneText =
    "tune\n  speed 6\n; the lead\ninstrument 01 \"Lead\"\n  op 1 ..S. 1 0 0 15 4 4 8 0\n"
    "order 0\npattern 0 rows 4\n00 | C-4 01 ....\n";

Bytes threeInstruments() {
    std::vector<Op2Record> records(175);
    for (Op2Record& r : records) {
        r.used = false;
    }
    // The worked examples' instrument, told apart by the multiplier of its carrier.
    const auto record = [](const std::string& name, uint8_t multiplier) {
        Op2Record r;
        r.name = name;
        r.one = pianoVoice();
        r.one.carrier[0] = static_cast<uint8_t>((r.one.carrier[0] & 0xF0) | multiplier);
        return r;
    };
    records[0] = record("Piano", 1);
    records[5] = record("Bells", 2);
    records[130] = record("Snare", 3);  // drum key 37
    return op2(records);
}

// The instruments a note struck now sounds with, as the hosts build them for the audition chip.
authoring::Instrument auditioned(const EditSession& s) {
    const authoring::BuildResult built = authoring::buildTune(s.auditionSource(), "a.tune");
    EXPECT_FALSE(built.refusal) << built.refusal.reason;
    const authoring::TuneModel model =
        authoring::decodeImage(built.image.data(), built.image.size());
    EXPECT_FALSE(model.instruments.empty());
    return model.instruments.empty() ? authoring::Instrument() : model.instruments.front();
}

std::string textOf(const std::vector<ViewLine>& lines) {
    std::string text;
    for (const ViewLine& line : lines) {
        text += line.text + "\n";
    }
    return text;
}

TEST(BankBrowser, ABankIsChosenFromHeardAndTakenAsOneChange) {
    EditSession s(tuneText, "s.tune", [] { return KeyMap::Clock::time_point(); });
    const Bytes bank = threeInstruments();
    const TakenBank taken = takeBank(bank, "gm.op2");
    ASSERT_FALSE(s.openBank(bank, "gm.op2"));
    ASSERT_NE(s.bank(), nullptr);
    EXPECT_EQ(s.keys().focus(), editing::EditFocus::Instrument);
    std::string panel = textOf(layoutEditor(s, EditorSound(), 140, 30));
    EXPECT_NE(panel.find("gm.op2  OP2 bank, 3 instruments"), std::string::npos) << panel;
    EXPECT_NE(panel.find("Enter: take it as instrument 01"), std::string::npos) << panel;
    EXPECT_NE(panel.find("\"Bells\""), std::string::npos) << panel;

    // Down chooses Bells; its note keys sound it, from a chip given the chosen instrument.
    const EditAction moved = s.press(keys::down);
    EXPECT_TRUE(moved.instrumentsChanged);
    EXPECT_FALSE(moved.edit.changed);
    EXPECT_EQ(auditioned(s).operators, taken.bank.instruments[5].record.operators);
    const EditAction heard = s.press('z');
    ASSERT_TRUE(heard.edit.audition);
    EXPECT_EQ(heard.edit.audition->instrument, 1);
    EXPECT_EQ(heard.edit.audition->note, 0x3C);
    // Keys that would change what the panel hides do nothing while the bank is open.
    EXPECT_FALSE(s.press('7').edit.changed);
    EXPECT_FALSE(s.document().modified());

    // Enter takes it in place of instrument 01, keeping the comment above it; the bank closes.
    const EditAction took = s.press(keys::enter);
    EXPECT_TRUE(took.edit.changed);
    EXPECT_TRUE(took.instrumentsChanged);
    EXPECT_EQ(s.bank(), nullptr);
    EXPECT_NE(s.notice().find("took Bells as instrument 01 in its place"), std::string::npos)
        << s.notice();
    const std::string& text = s.document().text();
    EXPECT_NE(text.find("; the lead\n; from gm.op2 6 (program 5)\ninstrument 01 \"Bells\""),
              std::string::npos)
        << text;
    EXPECT_FALSE(s.document().build().refusal);
    EXPECT_EQ(auditioned(s).operators, taken.bank.instruments[5].record.operators);

    // Ctrl-A takes one as a new instrument, which the panel then shows.
    ASSERT_FALSE(s.openBank(bank, "gm.op2"));
    s.press(keys::end);
    s.press(keys::ctrl('a'));
    EXPECT_EQ(s.keys().settings().instrument, 2);
    EXPECT_NE(s.document().text().find("instrument 02 \"Snare\""), std::string::npos);

    // Undo gives the text back, a take at a time.
    EXPECT_TRUE(s.press(keys::ctrl('z')).edit.changed);
    EXPECT_TRUE(s.press(keys::ctrl('z')).edit.changed);
    EXPECT_EQ(s.document().text(), tuneText);
}

TEST(BankBrowser, EscOrAnotherPlaceClosesTheBankAndTheTunesInstrumentsComeBack) {
    EditSession s(tuneText, "s.tune", [] { return KeyMap::Clock::time_point(); });
    const std::string own = s.auditionSource();
    ASSERT_FALSE(s.openBank(threeInstruments(), "gm.op2"));
    EXPECT_NE(s.auditionSource(), own);
    EXPECT_TRUE(s.press(keys::escape).instrumentsChanged);
    EXPECT_EQ(s.bank(), nullptr);
    EXPECT_EQ(s.auditionSource(), own);
    EXPECT_EQ(s.keys().focus(), editing::EditFocus::Instrument);
    ASSERT_FALSE(s.openBank(threeInstruments(), "gm.op2"));
    EXPECT_TRUE(s.press(keys::function(2)).instrumentsChanged);
    EXPECT_EQ(s.bank(), nullptr);
    EXPECT_EQ(s.keys().focus(), editing::EditFocus::Grid);
    // Ctrl-B asks the host for a bank; a file that is none is refused in one line.
    s.press(keys::function(3));
    EXPECT_EQ(s.press(keys::ctrl('b')).edit.request, editing::EditRequest::OpenBank);
    const Refusal refused = s.openBank(Bytes(10, 0x55), "junk.op2");
    EXPECT_EQ(refused.reason.rfind("junk.op2: not a readable OP2 bank: no #OPL_II# signature", 0),
              0u)
        << refused.reason;
    EXPECT_EQ(s.bank(), nullptr);
    EXPECT_FALSE(s.document().modified());
}

TEST(BankBrowser, ThePhraseOfEachInstrumentSounds) {
    const TakenBank taken = takeBank(threeInstruments(), "gm.op2");
    for (size_t index : listedInstruments(taken.bank)) {
        const banks::BankInstrument& instrument = taken.bank.instruments[index];
        SCOPED_TRACE(index);
        const std::vector<AuditionStep> phrase = auditionPhrase(instrument);
        ASSERT_FALSE(phrase.empty());
        if (instrument.slot.kind == banks::BankSlot::Kind::Percussion) {
            EXPECT_EQ(phrase.front().note, 0x21);  // key 37: C#2, as a keyboard's key 37 is
        }
        const TakenImage image = takeTuneImage(auditionImage(instrument.record), "audition");
        ASSERT_FALSE(image.refusal) << image.refusal.reason;
        AuditionModel chip(image.image.data());
        float peak = 0;
        for (const AuditionStep& step : phrase) {
            chip.strike(0, step.note, 1);
            std::vector<float> frames(2 * 2048);
            chip.render(frames.data(), 2048);
            for (float sample : frames) {
                peak = std::max(peak, sample < 0 ? -sample : sample);
            }
        }
        EXPECT_GT(peak, 0.05f);
    }
}

}  // namespace
