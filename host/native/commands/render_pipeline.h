// The files of a render job written from one play: the session renders the mix and every stem
// in one pass, a block at a time, and the blocks go to the files' outputs (resampling, gain,
// writing) on the job's threads. One thread at a time plays, whichever is free when a block is
// wanted; the others write, each file's blocks in order and each file on one thread at a time,
// so every file is the same byte for byte whatever the number of threads. The play runs at most
// a few blocks ahead of the slowest file.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_RENDER_PIPELINE_H
#define FMTUNE_HOST_NATIVE_COMMANDS_RENDER_PIPELINE_H

#include <cstddef>
#include <functional>
#include <vector>

#include "host/native/files/sound_output.h"
#include "outcome/refusal.h"
#include "playback/model/render_session.h"

struct PipelineResult {
    bool interrupted = false;  // a stop signal came before the play was done
    size_t failedOutput = 0;   // the output whose refusal ended the job, when there is one
    Refusal refusal;
};

// outputs[0] takes the session's mix, outputs[1 + k] its stem k. `progress`, when there is one,
// is told how far the play has got, 0..1, every 20 ms or so, on the calling thread; without one,
// the session is never asked.
PipelineResult renderThroughOutputs(RenderSession& session,
                                    const std::vector<SoundOutput*>& outputs, unsigned threads,
                                    const std::function<void(double)>& progress);

// Finishes every output (headers, tags, each file put in place), on up to `threads` threads: a
// file put in place over an old one of the same size can cost as much as writing it, for the
// old one's pages. The first refusal in the outputs' order, or none.
Refusal finishOutputs(const std::vector<SoundOutput*>& outputs, unsigned threads);

#endif
