// Bank code walking a register log itself, where the hosts feed it the writes.
#include "playback/logs/log_cursor.h"
