// The editor's core sounding a note itself, which is the hosts' business.
#include "playback/model/play_model.h"
