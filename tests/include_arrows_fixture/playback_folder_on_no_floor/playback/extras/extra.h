// A folder of playback that nobody has placed on a floor.
#include "playback/logs/register_log.h"
