// The one live mix every host plays through, once per audio callback: the terminal's player and
// editor through their device bridge (host/native/devices/live_device.h), the page's audio
// worklet through the module (host/web/web_mix.h). It owns the play session, when one plays,
// and the audition chip, where notes played live sound, and mixes them; it takes the controls
// as one value, runs a seek a budget at a time, sets the volume and clips once for the whole
// mix, finds the first sound of each play and of each note struck from silence, and keeps the
// channels' peaks. Single-threaded: whoever renders owns it.
//
// Nothing here allocates, frees or waits once it is made: what it is handed (a play, a fresh
// play for a seek, an audition chip, instruments) is made by the caller, where allocating is
// fine, and what it lets go of waits in takeRetired for the caller to free. A host with an
// audio thread hands these over from its own (host/common/live_mix/hand_over.h).
//
// What plugs in next, through these doors and no other:
// - Live note sources (the editor's piano keys now; a MIDI keyboard, a bank's audition next)
//   all call note(): one event, note on with a velocity or off, on a channel of the audition
//   chip, heard over any play. The first sound of each note struck from silence comes back
//   through takeFirstSound with the source's own id, so that every source is timed alike.
// - Outputs beside the software chip (a real OPL3 on a serial link) subscribe with setTap:
//   every write of the play's chip and of the audition chip, in order, with the frame of the
//   mix it takes effect from, and the whole chip again whenever another play takes over
//   (host/common/live_mix/register_tap.h). Putting a write costs the audio thread a copy.
// - `fmtune bank play` opens an audition chip with the bank's instruments as slots
//   (openAudition, useInstruments) and plays its notes through note(), with no play at all.
#ifndef FMTUNE_HOST_COMMON_LIVE_MIX_LIVE_MIXER_H
#define FMTUNE_HOST_COMMON_LIVE_MIX_LIVE_MIXER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/common/live_mix/live_controls.h"
#include "host/common/live_mix/note_event.h"
#include "host/common/live_mix/register_tap.h"
#include "host/common/play_session.h"
#include "playback/model/audition_model.h"

class LiveMixer {
  public:
    static constexpr uint32_t frameRate = PlaySession::frameRate;
    // Synth frames a seek may run silently per frame of sound: a whole order position of a tune
    // at 52 ticks a second comes within a few callbacks, well within each callback's time.
    static constexpr uint64_t seekFramesPerFrame = 128;
    // Below this a sample counts as silence: a decayed voice can stay a step or two off zero
    // (-60 dB of full scale).
    static constexpr float quiet = 1.0f / 1024.0f;
    // The frames mixed at a time; a longer render is done in blocks of this.
    static constexpr size_t blockFrames = 1024;

    LiveMixer();
    ~LiveMixer();
    LiveMixer(const LiveMixer&) = delete;
    LiveMixer& operator=(const LiveMixer&) = delete;

    // Acts from the next block rendered.
    void setControls(const LiveControls& controls) { controls_ = controls.clamped(); }
    const LiveControls& controls() const { return controls_; }

    // The play. A new one replaces the one there (retired); each is numbered from 1 in turn.
    void startPlay(std::unique_ptr<PlaySession> session);
    // The play just started is heard first from order position `order`, line `line`: it stays
    // silent, its time standing, until the seek there arrives.
    void startAt(uint8_t order, uint8_t line, FreshPlay fresh);
    // As a key stops it: its release is heard, a pending seek dropped.
    void stopPlay();
    // Seeks and rebuilds as PlaySession takes them; with no play, the fresh plays are retired.
    void seekTo(uint8_t order, uint8_t line, FreshPlay fresh);
    void step(int delta, FreshPlay fresh);
    void seekBy(double seconds, FreshPlay fresh);
    void rebuild(FreshPlay fresh, FreshPlay fromStart);
    // The play, or null before the first; one that is over stays until another replaces it.
    const PlaySession* play() const { return play_.get(); }
    uint32_t playNumber() const { return playNumber_; }
    bool playing() const { return play_ != nullptr && play_->playing(); }
    // No play, or its release has ended.
    bool playOver() const { return play_ == nullptr || play_->over(); }

    // The audition chip, loaded with a checked image; its instruments' images must outlive it.
    void openAudition(std::unique_ptr<AuditionModel> chip);
    void useInstruments(std::unique_ptr<AuditionModel::Slots> slots);
    bool hasAudition() const { return audition_ != nullptr; }
    // The audition chip's last block was silence (or there is none): the next note is timed.
    bool auditionSilent() const { return auditionSilent_; }
    // A note played live, from the frame the mix has reached; nothing without an audition chip.
    void note(const NoteEvent& event);

    // Interleaved stereo at frameRate: the audition chip, then the play, the volume and the
    // clip to full scale (at 100% nothing is scaled or clipped, as the chip made it).
    size_t render(float* interleavedStereo, size_t frames);
    // Frames rendered so far: the mix's own clock, which the tap's frames count in.
    uint64_t frame() const { return frame_; }

    // A first sound: of a note struck while the audition chip was silent (its first frame at or
    // above `quiet`), or of a play (its first frame that is not zero).
    struct FirstSound {
        enum class Kind : uint8_t { Note, Play } kind = Kind::Note;
        uint32_t id = 0;          // the note's, or the play's number
        uint64_t askedFrame = 0;  // the frame of the mix the note or play was taken at
        uint64_t frame = 0;       // the frame it sounded at
    };
    bool takeFirstSound(FirstSound& out);
    // The largest output of each player channel since the last call, the play's and the
    // audition chip's together (muted ones too: a view says they are muted).
    void takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks);
    // What a seek or rebuild of the play came to (PlaySession::takeNotice).
    bool takeNotice(PlaySession::Notice& out);

    // The writes of both chips go to `tap` from the next block on, the play's whole chip first;
    // null: to none. The tap must outlive the mixer or the next setTap.
    void setTap(RegisterTap* tap);

    struct Retired {
        std::unique_ptr<PlaySession> session;
        PlaySession::Retired played;  // a session's fresh plays and images
        std::unique_ptr<AuditionModel> audition;
        std::unique_ptr<AuditionModel::Slots> slots;
    };
    // What the mixer let go of, for the caller to free: one at a time, false when none.
    bool takeRetired(Retired& out);

  private:
    void renderBlock(float* interleavedStereo, size_t frames);
    void renderAudition(float* interleavedStereo, size_t frames);
    void renderPlay(float* interleavedStereo, size_t frames);
    void applyControls();
    void applyVolume(float* interleavedStereo, size_t frames) const;
    void takePeaks();
    void report(const FirstSound& sound);
    void retire(Retired retired);
    void retireFresh(FreshPlay fresh);
    void listen();
    void snapshotPlay(uint64_t frame);
    static void heardFromPlay(void* context, uint64_t frame, uint16_t reg, uint8_t value);
    static void heardFromAudition(void* context, uint64_t frame, uint16_t reg, uint8_t value);

    LiveControls controls_;
    std::unique_ptr<PlaySession> play_;
    std::unique_ptr<AuditionModel> audition_;
    uint32_t playNumber_ = 0;
    bool holding_ = false;  // silent until startAt's seek arrives
    uint64_t frame_ = 0;
    std::array<float, 2 * blockFrames> playFrames_{};

    // A play not heard yet; a note struck from silence and not heard yet.
    bool awaitingPlay_ = false;
    uint64_t playAsked_ = 0;
    bool awaitingNote_ = false;
    uint32_t noteId_ = 0;
    uint64_t noteAsked_ = 0;
    bool auditionSilent_ = true;  // the audition chip's last block was silence
    static constexpr size_t soundRoom = 16;
    std::array<FirstSound, soundRoom> sounds_{};
    size_t soundCount_ = 0;

    std::array<uint16_t, playerChannelCount> peaks_{};

    RegisterTap* tap_ = nullptr;
    uint64_t playOffset_ = 0;      // the mix's frame less the play's, for the tap (mod 2^64)
    uint64_t auditionOffset_ = 0;  // the same for the audition chip
    uint32_t tappedTakeOvers_ = 0;
    bool snapshotDue_ = false;

    static constexpr size_t retiredRoom = 32;
    std::array<Retired, retiredRoom> retired_;
    size_t retiredCount_ = 0;
};

#endif
