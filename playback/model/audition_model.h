// A chip to try notes on while the tune is not playing: a note typed into the grid, or an
// instrument being shaped, sounds at once on its channel. The player's own programming does it
// (an instrument given to a channel, a note keyed, a key off, as a pattern entry would), and its
// writes reach the synth on the pacing clock from the frame the note is asked for, so that a note
// sounds as the tune would strike it, and no sooner than a PC could write it. Nothing ticks: the
// instrument's riff plays its first row only. Single-threaded: whoever renders owns it.
#ifndef FMTUNE_PLAYBACK_MODEL_AUDITION_MODEL_H
#define FMTUNE_PLAYBACK_MODEL_AUDITION_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "playback/model/channel_halves.h"
#include "playback/model/paced_writes.h"
#include "player/tune_player.h"
#include "synth/opl3_synth.h"

class AuditionModel {
  public:
    static constexpr uint32_t frameRate = Opl3Synth::sampleRate;
    using Slots = std::array<InstrumentSlot, TunePlayer::instrumentCount>;

    // The instruments of a checked image, as the player loads them; their riffs point into the
    // image, which must outlive every use of the slots. Made where allocating is fine.
    static Slots slotsOf(const uint8_t* image);

    // Loads a checked image, whose reset writes come first; it must outlive the model.
    explicit AuditionModel(const uint8_t* image);
    AuditionModel(const AuditionModel&) = delete;
    AuditionModel& operator=(const AuditionModel&) = delete;

    // Other instruments from now on; what sounds goes on.
    void useSlots(const Slots& slots);
    // A note byte (0x0F: a key off) on a player channel 0..8 with an instrument (0: the one the
    // channel holds), from the frame rendering has reached. A `volume` 0..64 sets the channel's
    // volume after the note, as the entry's volume command would; keepVolume leaves it.
    static constexpr uint8_t keepVolume = 0xFF;
    void strike(uint8_t channel, uint8_t note, uint8_t instrument, uint8_t volume = keepVolume);

    size_t render(float* interleavedStereo, size_t frames);
    uint64_t frame() const { return frame_; }
    void setAudibleChannels(uint16_t players);
    void takeChannelPeaks(uint16_t peaks[playerChannelCount]);
    // Every write the chip takes from now on also goes to `listener`, at the model's own frame.
    void listenToWrites(WriteListener listener) { writes_.listen(listener); }

  private:
    static void queueWrite(void* context, uint16_t reg, uint8_t value);

    TunePlayer player_;
    Opl3Synth synth_;
    PacedWrites writes_;
    uint64_t dueSample_ = 0;
    uint64_t frame_ = 0;
};

#endif
