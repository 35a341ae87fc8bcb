// Where a play stands in words, the same in the full-screen view, the status line of a play
// without it and the page. Time runs within one time round: the first pass against the time to
// the first repeat, every later one against the loop's own length, so that a play that keeps
// looping never shows an elapsed time past its total; the time round is counted beside it.
#ifndef FMTUNE_PLAYBACK_VIEW_PLAY_STATUS_H
#define FMTUNE_PLAYBACK_VIEW_PLAY_STATUS_H

#include <string>

#include "playback/view/play_view.h"

// "0:12 / 3:34" in the first pass (">60:00" for a tune that does not repeat in time); after a
// repeat the time since it against the loop's length, "0:05 / 0:11".
std::string playTimeText(const TuneDisplay& tune, const PlaySnapshot& play);

// How far through the time playTimeText gives the play is, 0..1: the first pass against its
// length, a later one against the loop's.
double playFraction(const TuneDisplay& tune, const PlaySnapshot& play);

// "[######------]": `fraction` of `cells` filled.
std::string progressCells(double fraction, size_t cells);

// "loop 2": which time round this is, counted from 1.
std::string loopText(const PlaySnapshot& play);

// "0:05 / 3:34  order 3/29  pattern 4  line 2E", and "  loop 2" once the play has come round.
std::string playStatusText(const TuneDisplay& tune, const PlaySnapshot& play);

#endif
