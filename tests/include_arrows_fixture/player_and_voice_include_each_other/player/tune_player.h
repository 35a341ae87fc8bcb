#include "voice/note_keying.h"
