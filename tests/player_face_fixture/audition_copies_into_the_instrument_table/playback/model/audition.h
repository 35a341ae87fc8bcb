// A model that keeps a player of its own as a member.
#include "player/tune_player.h"

class Audition {
    TunePlayer player_;

  public:
    void useSlots(const InstrumentSlot* slots);
};
