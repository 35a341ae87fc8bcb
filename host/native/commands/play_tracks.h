// fmtune play with several files: each one played in turn as a track of a playlist
// (host/common/playlist.h), the view's key map shared from one to the next so that what the
// listener set (volume, muted channels) stays set. What one track's play came to decides the next.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_PLAY_TRACKS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_PLAY_TRACKS_H

#include <string>
#include <vector>

#include "host/common/key_map.h"
#include "host/native/commands/play_loop.h"
#include "host/native/devices/live_device.h"

class LivePeers;

// Over: the play's own end, or a file that could not be played; the list goes on to the next.
// Stepped: n or p asked for others.
enum class TrackEnd : uint8_t { Over, Stepped, Quit };

struct TrackRun {
    TrackEnd end = TrackEnd::Over;
    int status = 0;  // as a command's: 1 when this track could not be played
    // Stepped: the steps through the list (+1 n, -1 p) in the order they were pressed, those
    // pressed while this play was stopping too, so that quick presses each count.
    std::vector<int> steps;
};

inline TrackRun trackRun(TrackEnd end, int status) {
    TrackRun run;
    run.end = end;
    run.status = status;
    return run;
}

// How each track plays.
struct TrackWay {
    bool quiet = false;
    bool view = false;  // the full-screen view, else the status line
    KeyMap* controls = nullptr;
    std::string place;  // "2/5", which of how many; empty for one file
    // The board and the keyboard, opened by the first track and kept for the whole list.
    LivePeers* peers = nullptr;
    bool several() const { return !place.empty(); }
};

// After each key of a track's view: q ends the list; with several files, n and p stop this play
// for the next or the previous one.
inline void takeTrackKeys(const TrackWay& way, ViewAction action, bool stopping, LiveDevice& device,
                          TrackRun& run) {
    const int step = way.controls->takeTrackStep();
    if (action == ViewAction::Quit) {
        run.end = TrackEnd::Quit;
    } else if (step != 0 && way.several() && run.end != TrackEnd::Quit) {
        // Steps pressed while the play stops (for an earlier step, or at its own end) count too.
        run.end = TrackEnd::Stepped;
        for (int i = 0; i < (step > 0 ? step : -step); ++i) {
            run.steps.push_back(step > 0 ? 1 : -1);
        }
        if (!stopping) {
            device.stopPlay();
        }
    }
}

// The status line's text with the track's place before it.
inline std::string withPlace(const TrackWay& way, const std::string& text) {
    return way.several() ? way.place + "  " + text : text;
}

#endif
