// A log reaching up to the play that plays it, which would tie the floors in a circle.
#include "playback/model/play_model.h"
