// The play model, tune timing and VGM writer that the native tool uses, in the one place where
// the page's code names where they live.
#ifndef FMTUNE_HOST_WEB_PLAY_ENGINE_H
#define FMTUNE_HOST_WEB_PLAY_ENGINE_H

#include "playback/play_model.h"
#include "playback/tune_summary.h"
#include "playback/tune_timing.h"
#include "playback/vgm_export.h"

#endif
