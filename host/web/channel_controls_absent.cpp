// Built while the synth has no per-channel mask and peaks: the page then says that mute and the
// meters are not available, instead of showing controls that do nothing.
#include "host/web/channel_controls.h"

bool setAudibleChannels(WebPlay&, uint16_t) {
    return false;
}

bool takePlayerPeaks(WebPlay&, uint16_t*) {
    return false;
}
