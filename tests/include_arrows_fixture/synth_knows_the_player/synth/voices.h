#include "player/tune_player.h"
