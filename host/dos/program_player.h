// The program's one player. The main function loads and finally resets it; while the timer
// service is installed only the timer interrupt touches it.
#ifndef FMTUNE_HOST_DOS_PROGRAM_PLAYER_H
#define FMTUNE_HOST_DOS_PROGRAM_PLAYER_H

#include "player/tune_player.h"

extern TunePlayer programPlayer;

#endif
