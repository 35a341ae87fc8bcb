// A tune's register writes waiting for their frames. A tick's writes are placed when the tick runs
// and handed to the synth one by one as rendering reaches each one's frame. Ticks are run only
// once the writes before them are out, so the queue never holds much more than one tick's writes
// and the final reset's, however long the play; its storage is kept, so that the audio callback
// that renders does not allocate once the first ticks have been through it.
#ifndef FMTUNE_PLAYBACK_MODEL_PACED_WRITES_H
#define FMTUNE_PLAYBACK_MODEL_PACED_WRITES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "playback/model/write_listener.h"
#include "playback/timing/write_pacing.h"
#include "synth/opl3_synth.h"

class PacedWrites {
  public:
    static constexpr uint64_t none = UINT64_MAX;

    PacedWrites() { pending_.reserve(1024); }

    // A write due at 44100 Hz sample `dueSample`: it takes the next sample the clock gives.
    void add(uint64_t dueSample, uint16_t reg, uint8_t value) {
        const uint64_t sample = clock_.place(dueSample);
        pending_.push_back({pacing::frameOfSample(sample), reg, value});
    }

    // Hands every write whose frame has come (at or before `frame`) to the synth, and to the
    // listener, which hears it at `frame`: the frame the synth takes it from.
    void applyDue(uint64_t frame, Opl3Synth& synth) {
        while (next_ < pending_.size() && pending_[next_].frame <= frame) {
            synth.write(pending_[next_].reg, pending_[next_].value);
            listener_(frame, pending_[next_].reg, pending_[next_].value);
            ++next_;
        }
        if (next_ == pending_.size()) {
            pending_.clear();
            next_ = 0;
        }
    }

    void listen(WriteListener listener) { listener_ = listener; }

    bool empty() const { return next_ == pending_.size(); }
    // The frame of the next write waiting, or `none`.
    uint64_t nextFrame() const { return empty() ? none : pending_[next_].frame; }
    // The first frame at which a write due at `dueSample` could reach the chip.
    uint64_t firstFrameFor(uint64_t dueSample) const {
        const uint64_t free = clock_.nextFreeSample();
        return pacing::frameOfSample(dueSample > free ? dueSample : free);
    }

  private:
    struct Pending {
        uint64_t frame;
        uint16_t reg;
        uint8_t value;
    };
    pacing::TuneClock clock_;
    std::vector<Pending> pending_;
    size_t next_ = 0;
    WriteListener listener_;
};

#endif
