// fmtune bank play's sound: the picked instruments (by index, at least one) in turn on the
// audio device, or a board (--opl), each heard in a short phrase, a keyboard (--midi) playing
// the one heard; a key or an interrupt ends it.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_BANK_PLAY_H
#define FMTUNE_HOST_NATIVE_COMMANDS_BANK_PLAY_H

#include <cstddef>
#include <vector>

#include "host/common/bank_intake.h"

class LivePeers;

int playBank(const TakenBank& taken, const std::vector<size_t>& picked, LivePeers& peers);

#endif
