// The player's registers read through the shadow it is built on, and its line through a pointer.
#include "player/tune_player.h"

uint8_t stateOf(const RegisterShadow& shadow, uint16_t reg) {
    return shadow.registers[reg];
}

uint8_t lineOf() {
    auto player = std::make_unique<TunePlayer>();
    return player->line;
}
