/*
 * Forwards both calls to the play's model; the constant true tells callers that the mask is
 * available.
 */
#include "host/web/channel_controls.h"

#include "host/web/play_engine.h"
#include "host/web/web_play.h"

bool setAudibleChannels(WebPlay& play, uint16_t players) {
    play.model().setAudibleChannels(players);
    return true;
}

bool takePlayerPeaks(WebPlay& play, uint16_t peaks[playerChannelCount]) {
    return play.model().takeChannelPeaks(peaks);
}
