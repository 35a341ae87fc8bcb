// One live play, of a tune or a register log, as a listener steers it, the same in the terminal
// and in the page: pause, the channels heard, looping on past the repeats, seeks by order
// position, a new build taking over where the play stands, a stop; and where the play stands for
// a view to show. The live mixer (host/common/live_mix) owns it while it plays, mixes it with
// notes played live and sets its volume. Single-threaded: whoever renders owns it (the audio
// callback, the page's worklet); a host whose keys come from another thread hands them over
// (host/native/devices).
//
// A seek brings a fresh play of the tune silently to its place, a budget of frames at a time,
// while the current play sounds on; it takes over when it gets there. A later seek replaces the
// one on its way, and a step counts from the place last asked for, so that quick presses of a key
// each count. The fresh play is made by the caller (freshPlay), where allocating is fine, and
// what the session lets go of (plays, images) waits in takeRetired for the caller to free, so
// that an audio callback neither allocates nor frees.
#ifndef FMTUNE_HOST_COMMON_PLAY_SESSION_H
#define FMTUNE_HOST_COMMON_PLAY_SESSION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"
#include "playback/model/play_model.h"
#include "playback/model/write_listener.h"
#include "playback/view/log_view.h"
#include "playback/view/play_view.h"

using TuneImage = std::shared_ptr<const std::vector<uint8_t>>;
using LogData = std::shared_ptr<const RegisterLog>;

// A play of a tune from its start, on its way to a place a seek gives it.
struct FreshPlay {
    std::unique_ptr<PlayModel> model;
    TuneImage image;
};

class PlaySession {
  public:
    static constexpr uint32_t frameRate = PlayModel::frameRate;

    // `image`: checked, with a playable tick rate. The play ends at the first repeat unless it
    // is asked to keep looping, as the DOS program ends.
    explicit PlaySession(TuneImage image);
    // A play brought silently to where it is to be heard from, such as the editor's cursor.
    explicit PlaySession(FreshPlay play);
    // A log plays round its loop until stopped (or `repeats` times), or once through when it
    // has none.
    explicit PlaySession(LogData log, uint32_t repeats = LogPlayModel::forever);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    bool isTune() const { return tune_ != nullptr; }

    // Controls, at any moment; each acts from the next frame rendered.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void setAudibleChannels(uint16_t players);
    uint16_t audibleChannels() const { return audible_; }
    // A tune plays on past its repeats (for ever) when set; cleared, it ends at the next one.
    void setKeepLooping(bool keep);
    bool keepLooping() const { return keepLooping_; }
    // Ends the play as a key does, then its release; a pending seek is dropped.
    void stop();
    bool stopping() const { return stopping_; }

    // Seeks; a log has no positions, so they do nothing there (the fresh play is retired).
    static FreshPlay freshPlay(TuneImage image);
    FreshPlay freshPlay() const { return freshPlay(image_); }
    // To the first line step at order position `order` on a line at or after `line`.
    void seekTo(uint8_t order, uint8_t line, FreshPlay fresh);
    // `delta` order positions on from the last place asked for, or from where the play stands.
    void step(int delta, FreshPlay fresh);
    // `seconds` on (or back, below 0) from the time last asked for, or from where the play
    // stands: the fresh play is brought silently to that very frame, so that the chip sounds
    // there exactly as a play that ran to it does. Back past the start is the start; on past the
    // end of a play that does not loop is refused with a notice. Looping on, the time runs on
    // through the loops as the play does.
    void seekBy(double seconds, FreshPlay fresh);
    // Another build of the tune takes over at the order position and line playing now, where
    // the line plays again in its new form; one that does not get there plays from its start,
    // which `fromStart`, a second fresh play of the same build, is for.
    void rebuild(FreshPlay fresh, FreshPlay fromStart);
    // Runs the seek on its way for at most `budget` frames; true when none is left.
    bool advanceSeek(uint64_t budget);
    bool seeking() const { return seek_.fresh.model != nullptr; }
    // What a seek or rebuild came to, for the view's notice line; false when nothing new. A
    // line of fixed room, so that the callback that learns it need not allocate.
    using Notice = std::array<char, 96>;
    bool takeNotice(Notice& out);

    // Interleaved stereo at frameRate: silence while paused (a stop still sounds, so that the
    // release is heard).
    size_t render(float* interleavedStereo, size_t frames);
    // Still playing: neither stopped nor at its end (a tune's release comes after).
    bool playing() const { return current_->playing(); }
    // The play and its release are done.
    bool over() const { return current_->over(); }
    uint64_t frame() const { return current_->frame(); }

    // Where the play stands, for the view, and the largest output of each player channel since
    // the last call (muted ones too: the view says they are muted).
    PlaySnapshot tuneSnapshot() const;
    LogSnapshot logSnapshot() const;
    void takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks);
    // Every write of the play that is heard, from now on, goes to `listener` too, at the frame
    // of the play that makes it: a seek's silent run is not heard, the play that takes over is.
    void listenToWrites(WriteListener listener);
    // How many times a seek or a rebuild has put another play in place: its chip is another.
    uint32_t takeOvers() const { return takeOvers_; }
    // What the chip heard now holds in a register.
    uint8_t chipRegister(uint16_t reg) const { return current_->chipRegister(reg); }
    // The image playing now (a rebuild replaces it), the log.
    const TuneImage& image() const { return image_; }
    const LogData& log() const { return log_; }

    // What the session let go of, for the caller to free: one at a time, false when none.
    struct Retired {
        std::unique_ptr<PlaySource> play;
        TuneImage image;
    };
    bool takeRetired(Retired& out);

  private:
    struct Seek {
        FreshPlay fresh;
        uint8_t order = 0;
        uint8_t line = 0;
        bool byFrame = false;  // a seek by time, to `frame`
        uint64_t frame = 0;
        bool rebuild = false;
        FreshPlay fallback;   // a rebuild's start, for when it does not get there
        bool missed = false;  // a rebuild that fell back to its start
        uint8_t missedOrder = 0;
        uint8_t missedLine = 0;
    };
    void applyControls(PlaySource& play, PlayModel* tune) const;
    void prepareSeek(PlayModel& fresh) const;
    void dropSeek();
    // printf with an order position and a line.
    void notify(const char* format, unsigned order, unsigned line);
    void retire(std::unique_ptr<PlaySource> play, TuneImage image);
    void begin(Seek seek);
    void takeOver();

    std::unique_ptr<PlaySource> current_;
    PlayModel* tune_ = nullptr;         // current_ when it is a tune
    LogPlayModel* logModel_ = nullptr;  // current_ when it is a log
    TuneImage image_;
    LogData log_;
    Seek seek_;
    int target_ = 0;  // the order position last asked for

    bool paused_ = false;
    bool stopping_ = false;
    uint16_t audible_ = allPlayerChannels;
    bool keepLooping_ = false;
    WriteListener listener_;
    uint32_t takeOvers_ = 0;
    Notice notice_{};
    bool noticed_ = false;
    std::array<uint16_t, playerChannelCount> peaks_{};

    static constexpr size_t retiredRoom = 16;
    std::array<Retired, retiredRoom> retired_;
    size_t retiredCount_ = 0;
};

#endif
