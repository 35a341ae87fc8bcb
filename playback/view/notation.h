// How every output of fmtune writes a tune's numbers: the view, the status line, the page, info,
// check's warnings and the messages of a play all follow the tune source's one rule, decided here.
//   - What the grid shows is hex, two digits, as the grid and the source show it: rows (a "line"
//     of play is a row: "line 2E" is the grid's row 2E), instrument numbers ("instrument 0A"),
//     the cells' bytes.
//   - What is counted or numbered otherwise is decimal, as the source writes it: patterns
//     ("pattern 10"), order positions (from 0) and their count, riffs, lengths.
//   - Channels count 1..9, in the grid's heading, --mute and --solo, the keys, stem names and
//     riff names alike.
//   - An order list entry that jumps shows as ">P", P the position it goes on at.
#ifndef FMTUNE_PLAYBACK_VIEW_NOTATION_H
#define FMTUNE_PLAYBACK_VIEW_NOTATION_H

#include <cstdint>
#include <string>

// "2E"
std::string rowText(unsigned row);
// "0A"
std::string instrumentText(unsigned instrument);
// "10"; "-" for none (a negative number)
std::string patternText(int pattern);
// The player's channel index 0..8 as people count it: "1".."9".
std::string channelText(unsigned index);
// "10" for a pattern, ">2" for a jump to order position 2.
std::string orderEntryText(uint8_t entry);

#endif
