/*
 * Feeds raw MIDI bytes one at a time to a MidiStreamReader and checks which messages come out. The
 * table cases go through a helper that collects finished messages, then compares them in order
 * with the expected list. A separate test holds one reader inside an endless system exclusive
 * dump, then checks that it still reads a note.
 */
#include "midi/midi_stream_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = MidiMessage::Kind;

// Uses a new reader for each call, so running status can't leak from one case to the next. The
// single message is reused, and is copied out only when feed returns true.
std::vector<MidiMessage> read(const std::vector<uint8_t>& bytes) {
    MidiStreamReader reader;
    std::vector<MidiMessage> messages;
    MidiMessage message;
    for (uint8_t byte : bytes) {
        if (reader.feed(byte, message)) {
            messages.push_back(message);
        }
    }
    return messages;
}

MidiMessage on(uint8_t channel, uint8_t note, uint8_t velocity) {
    return {Kind::NoteOn, channel, note, velocity};
}
// Velocity defaults to 0 for note-ons that count as note-offs: after 0x93, the bytes 0x3C 0x00
// become off(3, 60).
MidiMessage off(uint8_t channel, uint8_t note, uint8_t velocity = 0) {
    return {Kind::NoteOff, channel, note, velocity};
}

struct StreamCase {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<MidiMessage> messages;
};

class MidiStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(MidiStreams, ReadAsAKeyboardMeansThem) {
    const std::vector<MidiMessage> got = read(GetParam().bytes);
    // Stops here on a count mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(got.size(), GetParam().messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], GetParam().messages[i]) << "message " << i;
    }
}

// The case names become part of the gtest names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bytes, MidiStreams,
    testing::Values(
        StreamCase{
            "NoteOnAndOff", {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x40}, {on(0, 60, 100), off(0, 60, 64)}},
        StreamCase{"RunningStatusWithVelocityZeroAsOff",
                   {0x93, 0x3C, 0x64, 0x40, 0x50, 0x3C, 0x00},
                   {on(3, 60, 100), on(3, 64, 80), off(3, 60)}},
        StreamCase{"RealTimeBytesInsideAMessage",
                   {0xF8, 0x90, 0xFE, 0x3C, 0xFA, 0x64, 0xFC, 0x3E, 0xF8, 0x70},
                   {on(0, 60, 100), on(0, 62, 112)}},
        StreamCase{"SysExSkippedWithRealTimeInside",
                   {0xF0, 0x43, 0x10, 0xF8, 0x4C, 0x00, 0xF7, 0x91, 0x30, 0x7F},
                   {on(1, 48, 127)}},
        StreamCase{"SysExEndsRunningStatus",
                   {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3E, 0x64},
                   {on(0, 60, 100)}},
        StreamCase{
            "SysExCutShortByAStatusByte", {0xF0, 0x01, 0x02, 0x92, 0x3C, 0x01}, {on(2, 60, 1)}},
        StreamCase{"SystemCommonDataSkipped",
                   {0xF2, 0x10, 0x20, 0xF1, 0x05, 0xF3, 0x01, 0xF6, 0x90, 0x3C, 0x64},
                   {on(0, 60, 100)}},
        StreamCase{"DataWithNoStatusDropped", {0x3C, 0x64, 0x9F, 0x3C, 0x64}, {on(15, 60, 100)}},
        StreamCase{"OtherChannelMessagesReadPast",
                   {0xC0, 0x05, 0xD0, 0x40, 0xE0, 0x00, 0x40, 0xA0, 0x3C, 0x10, 0xB0, 0x07, 0x64,
                    0x90, 0x3C, 0x64},
                   {on(0, 60, 100)}},
        StreamCase{"ProgramChangeRunningStatusTakesOneByte",
                   {0xC0, 0x05, 0x06, 0x90, 0x3C, 0x64},
                   {on(0, 60, 100)}},
        StreamCase{"AllNotesOffAndAllSoundOff",
                   {0xB4, 0x7B, 0x00, 0xB4, 0x78, 0x00, 0xB4, 0x40, 0x7F},
                   {{Kind::AllNotesOff, 4, 0, 0}, {Kind::AllNotesOff, 4, 0, 0}}},
        StreamCase{
            "AStatusByteCutsAMessageShort", {0x90, 0x3C, 0x91, 0x3D, 0x64}, {on(1, 61, 100)}}),
    [](const testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

TEST(MidiStreamReader, ADumpThatNeverEndsIsReadPastInFixedRoom) {
    MidiStreamReader reader;
    MidiMessage message;
    EXPECT_FALSE(reader.feed(0xF0, message));
    // The mask keeps bit 7 clear, so these are all data bytes; a status byte would end the dump
    // early.
    for (int i = 0; i < 1 << 20; ++i) {
        ASSERT_FALSE(reader.feed(static_cast<uint8_t>(i & 0x7F), message));
    }
    // The || stops at the first true. The first two feeds must return false for 0x64 to arrive and
    // complete the note.
    EXPECT_TRUE(reader.feed(0x90, message) || reader.feed(0x3C, message) ||
                reader.feed(0x64, message));
    EXPECT_EQ(message, on(0, 60, 100));
    static_assert(sizeof(MidiStreamReader) <= 16, "the reader keeps no dump");
}

}  // namespace
