// Who else hears a chip's register writes as the synth takes them: each write, in order, with the
// frame it takes effect from, in the frames of the play that makes it. A plain function and its
// context, so that the audio callback that renders calls it without allocating; none by default,
// and then nothing is called.
#ifndef FMTUNE_PLAYBACK_MODEL_WRITE_LISTENER_H
#define FMTUNE_PLAYBACK_MODEL_WRITE_LISTENER_H

#include <cstdint>

struct WriteListener {
    void (*heard)(void* context, uint64_t frame, uint16_t reg, uint8_t value) = nullptr;
    void* context = nullptr;

    void operator()(uint64_t frame, uint16_t reg, uint8_t value) const {
        if (heard != nullptr) {
            heard(context, frame, reg, value);
        }
    }
};

#endif
