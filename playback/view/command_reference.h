// What each command of a cell does, in the words docs/tune-source.md uses: the reference the play
// view and the editor show behind a key, and the line that describes the command under the
// editor's cursor with its parameter read out.
#ifndef FMTUNE_PLAYBACK_VIEW_COMMAND_REFERENCE_H
#define FMTUNE_PLAYBACK_VIEW_COMMAND_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "playback/view/text_page.h"
#include "player/tune_player.h"

struct CommandHelp {
    uint8_t number;
    const char* does;  // and what its parameter PP means
};

// Every command the player acts on, in number order.
const std::vector<CommandHelp>& commandReference();

// How the commands are written, the words above the reference's table.
const char* commandReferenceIntro();

// The reference as a table for a page: "0A PP" and what it does, and how the commands are
// written above it.
std::vector<PageLine> commandReferenceLines(size_t width);

// "0C20: volume 20 of 40" for a command given by `source` (a pattern's cell, a riff's):
// what this one does, with its parameter read out; what a command does not do there says so.
std::string describeCommand(uint8_t command, uint8_t parameter, NoteSource source);

#endif
