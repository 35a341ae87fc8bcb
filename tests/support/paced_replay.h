// The rule by which register writes reach the chip, read plainly and on its own: each write at a
// 44100 Hz sample of its own, no earlier than its tick's due sample round(k x 44100 / rate) and
// after the write before it, heard from frame ceil(s x 49716 / 44100). Tests hold the play paths
// against it. Beside it, the old timing that put a whole tick before one frame, which loses every
// note struck again on a sounding channel: tests show that they would catch it.
#ifndef FMTUNE_TESTS_SUPPORT_PACED_REPLAY_H
#define FMTUNE_TESTS_SUPPORT_PACED_REPLAY_H

#include <cstdint>
#include <vector>

#include "chip/opl3_registers.h"
#include "tests/support/test_tunes.h"

namespace paced_replay {

// The 44100 Hz sample each write takes, and the frame from which it takes effect, in the writes'
// order (tick 0: load).
std::vector<uint64_t> pacedSamples(const std::vector<test_tunes::Write>& writes, uint32_t tickRate);
std::vector<uint64_t> pacedFrames(const std::vector<test_tunes::Write>& writes, uint32_t tickRate);
// Every write of tick k before frame round(k x 49716 / rate): the timing that loses strikes.
std::vector<uint64_t> sameFrameTicks(const std::vector<test_tunes::Write>& writes,
                                     uint32_t tickRate);

// Interleaved 16-bit stereo of `frames` frames from a synth at power-on fed `writes` at `at`
// (frames from one of the two above); `chipChannels` masks the mix as Opl3Synth does.
std::vector<int16_t> render(const std::vector<test_tunes::Write>& writes,
                            const std::vector<uint64_t>& at, uint64_t frames,
                            uint32_t chipChannels = opl3::allChannels);

}  // namespace paced_replay

#endif
