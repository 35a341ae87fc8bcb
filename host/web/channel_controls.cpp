// Built when the synth masks and measures its channels and the play model lets its synth be
// reached (see CMakeLists.txt).
#include "host/web/channel_controls.h"

#include "host/web/play_engine.h"
#include "host/web/web_play.h"

bool setAudibleChannels(WebPlay& play, uint16_t players) {
    play.model().synth().setChannelMask(chipMaskOf(players));
    return true;
}

bool takePlayerPeaks(WebPlay& play, uint16_t peaks[playerChannels]) {
    uint16_t chip[chipChannels];
    play.model().synth().takeChannelPeaks(chip);
    playerPeaksOf(chip, peaks);
    return true;
}
