// The play model, tune timing and VGM writer that the native tool uses, in the one place where
// the page's code names where they live.
#ifndef FMTUNE_HOST_WEB_PLAY_ENGINE_H
#define FMTUNE_HOST_WEB_PLAY_ENGINE_H

#include "host/native/play_model.h"
#include "host/native/tune_summary.h"
#include "host/native/tune_timing.h"
#include "host/native/vgm_export.h"

#endif
