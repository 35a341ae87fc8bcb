// One play of a tune, as the DOS program makes it, on a sample clock instead of a timer
// interrupt: load, then one tick at each tick's due time, until the tune repeats, a tick limit is
// reached or the owner asks it to stop; then the final reset and the release tail. The player's
// writes reach the software OPL3 one at a time, in the order the player makes them, each from the
// frame the pacing rule gives it (playback/timing/write_pacing.h). Single-threaded: whoever renders
// owns it (the audio callback during playback).
#ifndef FMTUNE_PLAYBACK_MODEL_PLAY_MODEL_H
#define FMTUNE_PLAYBACK_MODEL_PLAY_MODEL_H

#include <cstddef>
#include <cstdint>

#include "playback/model/paced_writes.h"
#include "playback/model/play_source.h"
#include "playback/timing/repeat_counter.h"
#include "player/player_view.h"
#include "player/tune_player.h"
#include "synth/opl3_synth.h"

class PlayModel final : public PlaySource {
  public:
    enum class Phase : uint8_t { Playing, Releasing, Finished };
    enum class Ending : uint8_t { None, Repeated, TickLimit, Stopped };

    static constexpr uint32_t frameRate = Opl3Synth::sampleRate;
    // A release tail longer than this is cut: the final reset sets the fastest release rate, so
    // only a synth that never falls silent gets near it.
    static constexpr uint32_t maxTailFrames = 3 * frameRate;

    // The image must have passed the structural check, must have a playable tick rate and must
    // outlive the model. Loading's writes start at frame 0.
    explicit PlayModel(const uint8_t* image);
    PlayModel(const PlayModel&) = delete;
    PlayModel& operator=(const PlayModel&) = delete;

    // 0 plays without a limit.
    void setTickLimit(uint64_t ticks) { tickLimit_ = ticks; }

    // How many times the tune comes back to an order position it has played before playback
    // ends: 1 (the default) ends at the first repeat as the DOS program does; 0 never ends there.
    // From the second on, each repeat is counted afresh from the one before, so `n` plays the
    // intro and n times the looped part.
    void setRepeatsToEnd(uint32_t repeats) { repeatsToEnd_ = repeats; }
    uint32_t repeatsToEnd() const { return repeatsToEnd_; }
    // Repeats reached so far, and the frame at which the latest one was.
    uint32_t repeatsHeard() const { return repeats_.heard(); }
    uint64_t lastRepeatFrame() const { return lastRepeatFrame_; }

    // Player channels heard (bit p: channel p). Muted channels still receive all their writes,
    // so unmuting sounds at once and exactly as if they had never been muted.
    void setAudibleChannels(uint16_t players) override;
    // The same for a render that never unmutes: the muted channels' slots are then followed no
    // further than the synth needs to know when the chip falls silent (see Opl3Synth).
    void fixAudibleChannels(uint16_t players);
    uint16_t audibleChannels() const override { return audiblePlayers_; }
    // The largest output of each player channel since the last call.
    void takeChannelPeaks(uint16_t peaks[playerChannelCount]) override;
    // The writes of a silent skip (skipTo, skipToward) are heard too: a listener that is not to
    // hear them starts listening after it.
    void listenToWrites(WriteListener listener) override { writes_.listen(listener); }
    uint8_t chipRegister(uint16_t reg) const override { return synth_.registerValue(reg); }

    // Plays on silently, player and synth together, up to the frame of the first line step that
    // plays at order position `order` on a line at or after `line`, or at a later position;
    // false when playback ends first. That tick is due when this returns, and every write before
    // it has reached the synth.
    // The synth runs too because its envelopes are part of what is heard next.
    bool skipTo(uint8_t order, uint8_t line = 0);
    // The same, a budget of frames at a time, for a play that must not stall whoever runs it:
    // OnTheWay when the budget ran out first.
    enum class Skip : uint8_t { OnTheWay, Arrived, Ended };
    Skip skipToward(uint8_t order, uint8_t line, uint64_t budget);
    // The same to a frame, for a seek by time: Arrived with the play standing at `target` as a
    // play rendered to there stands (what is due there not yet done), Ended when playback ends
    // before it.
    Skip skipToFrame(uint64_t target, uint64_t budget);

    // Ends playback at the current frame, as a key press does; no effect once playback has ended.
    void stop() override;

    // Fills `frames` interleaved stereo frames. Returns how many of them belong to the play; the
    // rest, once the release tail has finished, are silence.
    size_t render(float* interleavedStereo, size_t frames) override;
    void splitStems(const uint16_t* players, unsigned count) override;
    size_t render(float* interleavedStereo, float* const* stems, size_t frames) override;
    bool playing() const override { return phase_ == Phase::Playing; }
    bool over() const override { return phase_ == Phase::Finished; }

    Phase phase() const { return phase_; }
    Ending ending() const { return ending_; }
    uint64_t frame() const override { return frame_; }
    // The frame at which playback ended and the release began (the final reset's writes start
    // there); meaningless while playing.
    uint64_t endFrame() const { return releaseStart_; }
    uint64_t ticks() const { return ticks_; }
    PlayerView player() const { return PlayerView(player_); }

    // Where the most recent line step played: order position, pattern number (-1 when the
    // position names no pattern of the tune) and line. Order position 0, line 0 before the first.
    struct Position {
        uint8_t order = 0;
        int16_t pattern = -1;
        uint8_t line = 0;
    };
    Position position() const { return position_; }

  private:
    static void queueWrite(void* context, uint16_t reg, uint8_t value);
    void runDueTicks();
    void scheduleNextTick();
    void runTick();
    void noteRepeat(bool playerRepeated, uint8_t lineBefore, bool stepped);
    void notePosition();
    void beginRelease(Ending ending);

    TunePlayer player_;
    Opl3Synth synth_;
    PacedWrites writes_;
    // The 44100 Hz sample at which the writes being made now are due.
    uint64_t dueSample_ = 0;
    uint32_t tickRate_ = 0;
    uint64_t tickLimit_ = 0;
    uint64_t ticks_ = 0;
    // The frame from which the next tick's first write can reach the chip: its due time, or later
    // when the writes before it run on past that.
    uint64_t nextTickFrame_ = 0;
    uint64_t frame_ = 0;
    uint64_t releaseStart_ = 0;
    Phase phase_ = Phase::Playing;
    Ending ending_ = Ending::None;
    Position position_;
    uint32_t repeatsToEnd_ = 1;
    RepeatCounter repeats_;
    uint64_t lastRepeatFrame_ = 0;
    uint16_t audiblePlayers_ = allPlayerChannels;
};

#endif
