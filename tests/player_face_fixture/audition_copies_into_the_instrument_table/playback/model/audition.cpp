// Its member reached into from another file.
#include "playback/model/audition.h"

void Audition::useSlots(const InstrumentSlot* slots) {
    for (int i = 0; i < TunePlayer::instrumentCount; ++i) {
        player_.instruments[i] = slots[i];
    }
}
