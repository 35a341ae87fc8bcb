// fmtune play with several files: each one played in turn as a track of a playlist
// (host/common/playlist.h), the view's key map shared from one to the next so that what the
// listener set (volume, muted channels) stays set. What one track's play came to decides the next.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_PLAY_TRACKS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_PLAY_TRACKS_H

#include <string>

#include "host/common/key_map.h"
#include "host/native/commands/play_loop.h"

// Over: the play's own end, or a file that could not be played; the list goes on.
enum class TrackEnd : uint8_t { Over, Next, Previous, Quit };

struct TrackRun {
    TrackEnd end = TrackEnd::Over;
    int status = 0;  // as a command's: 1 when this track could not be played
};

// How each track plays.
struct TrackWay {
    bool quiet = false;
    bool view = false;  // the full-screen view, else the status line
    KeyMap* controls = nullptr;
    std::string place;  // "2/5", which of how many; empty for one file
    bool several() const { return !place.empty(); }
};

// After each key of a track's view: q ends the list; with several files, n and p stop this play
// for the next or the previous one.
inline void takeTrackKeys(const TrackWay& way, ViewAction action, bool stopping, PlayFlags& flags,
                          TrackRun& run) {
    const int step = way.controls->takeTrackStep();
    if (action == ViewAction::Quit) {
        run.end = TrackEnd::Quit;
    } else if (step != 0 && way.several() && !stopping) {
        run.end = step > 0 ? TrackEnd::Next : TrackEnd::Previous;
        flags.stopRequested.store(true, std::memory_order_release);
    }
}

// The status line's text with the track's place before it.
inline std::string withPlace(const TrackWay& way, const std::string& text) {
    return way.several() ? way.place + "  " + text : text;
}

#endif
