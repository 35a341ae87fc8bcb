#include "player/player_view.h"
