// The play model, tune timing and VGM writer that the native tool uses, in the one place where
// the page's code names where they live.
#ifndef FMTUNE_HOST_WEB_PLAY_ENGINE_H
#define FMTUNE_HOST_WEB_PLAY_ENGINE_H

#include "playback/exports/vgm_export.h"
#include "playback/intake/tune_summary.h"
#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"

#endif
