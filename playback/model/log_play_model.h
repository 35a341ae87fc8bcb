// A register log played from the chip's power-on: each write goes into the software OPL3 before
// the first frame that does not begin before its time, one write a frame: writes that the log
// puts on one frame, or out of time order, follow one another frame by frame in the log's order
// (playback/timing/write_pacing.h). No player and no final reset: what the log leaves sounding is
// cut at its end, as the chip would be when the recording stopped. A looped log can come back to
// its loop point a number of times, or for ever.
#ifndef FMTUNE_PLAYBACK_MODEL_LOG_PLAY_MODEL_H
#define FMTUNE_PLAYBACK_MODEL_LOG_PLAY_MODEL_H

#include <cstddef>
#include <cstdint>

#include "playback/logs/log_cursor.h"
#include "playback/logs/register_log.h"
#include "playback/model/channel_halves.h"
#include "playback/model/play_source.h"
#include "playback/timing/write_pacing.h"
#include "synth/opl3_synth.h"

class LogPlayModel final : public PlaySource {
  public:
    static constexpr uint32_t frameRate = Opl3Synth::sampleRate;
    static constexpr uint32_t forever = UINT32_MAX;

    // `repeats` is how many times playback goes back to the loop point after reaching the end
    // (0: once through; ignored for a log without a loop). The log must outlive the model, which
    // walks its writes from its bytes as it plays.
    LogPlayModel(const RegisterLog& log, uint32_t repeats);
    LogPlayModel(const LogPlayModel&) = delete;
    LogPlayModel& operator=(const LogPlayModel&) = delete;

    // Player channels heard and their peaks since the last call, as PlayModel has them, so that
    // mute, solo and meters work alike for tunes and logs. A log's writes reach the same chip
    // channels; the player's channel map only groups them for the nine controls.
    void setAudibleChannels(uint16_t players) override;
    // The same for a render that never unmutes: the muted channels' slots are then followed no
    // further than the synth needs to know when the chip falls silent (see Opl3Synth).
    void fixAudibleChannels(uint16_t players);
    uint16_t audibleChannels() const override { return audible_; }
    void takeChannelPeaks(uint16_t peaks[playerChannelCount]) override;
    void listenToWrites(WriteListener listener) override { listener_ = listener; }
    uint8_t chipRegister(uint16_t reg) const override { return synth_.registerValue(reg); }

    // Ends playback at the current frame, as a key press does.
    void stop() override { stopped_ = true; }

    // Fills `frames` interleaved stereo frames; returns how many belong to the play, the rest
    // being silence after its end.
    size_t render(float* interleavedStereo, size_t frames) override;
    void splitStems(const uint16_t* players, unsigned count) override;
    size_t render(float* interleavedStereo, float* const* stems, size_t frames) override;

    bool finished() const { return stopped_ || frame_ >= endFrame_; }
    bool playing() const override { return !finished(); }
    bool over() const override { return finished(); }
    uint64_t frame() const override { return frame_; }
    // The frame count of the whole play; for a play for ever, UINT64_MAX.
    uint64_t lengthFrames() const { return endFrame_; }
    // Which pass through the log is playing: 0 the first, then one more per loop.
    uint32_t pass() const { return pass_; }

  private:
    uint64_t frameOf(uint64_t time, uint32_t pass) const;
    uint64_t passEndFrame() const;
    uint64_t nextWriteFrame() const;
    void applyDueWrites();

    const RegisterLog& log_;
    Opl3Synth synth_;
    uint32_t repeats_;
    uint64_t endFrame_;
    uint64_t frame_ = 0;
    LogCursor next_;  // on the next write to apply
    pacing::LogClock clock_;
    uint32_t pass_ = 0;
    bool stopped_ = false;
    uint16_t audible_ = allPlayerChannels;
    WriteListener listener_;
};

#endif
