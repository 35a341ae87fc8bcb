// Mute, solo and meters of the nine player channels on a play: the one place that talks to the
// synth's channel mask and peak measurement.
#ifndef FMTUNE_HOST_WEB_CHANNEL_CONTROLS_H
#define FMTUNE_HOST_WEB_CHANNEL_CONTROLS_H

#include <cstdint>

#include "playback/channel_halves.h"

class WebPlay;

bool setAudibleChannels(WebPlay& play, uint16_t players);
bool takePlayerPeaks(WebPlay& play, uint16_t peaks[playerChannelCount]);

#endif
