// When a register write reaches the chip. On a PC each write is six port accesses, several
// microseconds, while a chip frame lasts 20.1 us, so the chip sees writes one at a time: a key
// released and set again within one tick is seen released, and the note attacks again. Writing a
// whole tick before one frame would lose every such strike. So every path here (play, render,
// seeks, export, the page) puts writes on one clock by one rule:
//
//   tune:  tick k's writes are due at 44100 Hz sample round(k x 44100 / tickRate), halves up
//          (load's writes at sample 0); each write takes the first sample that is not before its
//          due sample and is after the previous write's, so a tick whose writes run into the next
//          tick's due sample carries on in order; a write at sample s takes effect from chip
//          frame ceil(s x 49716 / 44100).
//   log:   a write keeps its recorded time's frame, unless that frame is not after the previous
//          write's; it then takes the frame after it.
//
// 44100 Hz is the clock of a VGM file, so a tune exported with one write per sample replays with
// exactly the frames a render of the tune gives. Two samples never share a frame (49716 > 44100),
// so no two writes of a tune do either.
#ifndef FMTUNE_PLAYBACK_TIMING_WRITE_PACING_H
#define FMTUNE_PLAYBACK_TIMING_WRITE_PACING_H

#include <cstdint>

namespace pacing {

constexpr uint32_t sampleRate = 44100;
constexpr uint32_t frameRate = 49716;

// ceil(sample x 49716 / 44100): the frame from which a write at `sample` takes effect.
inline uint64_t frameOfSample(uint64_t sample) {
    return (sample * frameRate + sampleRate - 1) / sampleRate;
}

// The first sample whose write takes effect at or after `frame`: a write due "now", at a frame
// the play has reached, cannot reach the chip any earlier.
inline uint64_t firstSampleAtFrame(uint64_t frame) {
    return frame == 0 ? 0 : (frame - 1) * sampleRate / frameRate + 1;
}

// round(tick x 44100 / tickRate), halves up; tickRate above 0.
inline uint64_t tickDueSample(uint64_t tick, uint32_t tickRate) {
    return (2 * tick * sampleRate + tickRate) / (2 * static_cast<uint64_t>(tickRate));
}

// The frame of tick `tick`'s first write, when the writes before it are out by its due time, as
// they are unless a tick makes more writes than there are samples before the next.
inline uint64_t tickStartFrame(uint64_t tick, uint32_t tickRate) {
    return frameOfSample(tickDueSample(tick, tickRate));
}

// A tune's writes on the 44100 Hz clock, one sample each.
class TuneClock {
  public:
    // The sample the next write takes, given the sample it is due at.
    uint64_t place(uint64_t dueSample) {
        const uint64_t sample = dueSample > nextFree_ ? dueSample : nextFree_;
        nextFree_ = sample + 1;
        return sample;
    }
    // The first sample a write may still take.
    uint64_t nextFreeSample() const { return nextFree_; }

  private:
    uint64_t nextFree_ = 0;
};

// A register log's writes, in frames.
class LogClock {
  public:
    uint64_t place(uint64_t recordedFrame) {
        const uint64_t frame = recordedFrame > nextFree_ ? recordedFrame : nextFree_;
        nextFree_ = frame + 1;
        return frame;
    }
    uint64_t nextFreeFrame() const { return nextFree_; }

  private:
    uint64_t nextFree_ = 0;
};

}  // namespace pacing

#endif
