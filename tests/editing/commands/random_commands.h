// Commands of every kind, drawn at random for the source they are to act on: mostly at places it
// has (its patterns, riffs, instruments and order positions), now and then at places it lacks,
// so that refusals are drawn too.
#ifndef FMTUNE_TESTS_EDITING_COMMANDS_RANDOM_COMMANDS_H
#define FMTUNE_TESTS_EDITING_COMMANDS_RANDOM_COMMANDS_H

#include <random>

#include "editing/commands/edit_commands.h"
#include "editing/text/source_outline.h"

editing::EditCommand randomCommand(const editing::SourceOutline& outline, std::mt19937& random);

#endif
