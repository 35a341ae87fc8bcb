// What a play on the audio device looks like from the main thread, whatever plays: a tune or a
// register log. The device's callback renders the live mix and publishes
// (host/native/devices/live_device.h); the main thread polls for the end, a key or a caught
// signal, asks for a stop, waits for the release to drain, and shows a status line or the
// full-screen view meanwhile. What differs between tunes and logs (the status text, the view's
// layout, seeks and rebuilds) comes in as callables.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_PLAY_LOOP_H
#define FMTUNE_HOST_NATIVE_COMMANDS_PLAY_LOOP_H

#include <functional>
#include <string>
#include <vector>

#include "host/common/key_map.h"
#include "playback/view/play_view.h"
#include "playback/view/text_page.h"

class AudioOutput;
class LiveDevice;
class StatusLine;

// Called once a poll, after the look at the end and the keys; `stopping` once a stop is asked.
using PollStep = std::function<void(bool stopping)>;

// What the status line says, and the stage of the play it belongs to: off a terminal each stage
// gets one line of its own (a tune's order position, a stretch of a log).
struct StatusReport {
    std::string text;
    uint64_t stage = 0;
};

// The status line's loop on a started device: the status shown at each interval, and once more
// with the device closed, so that the last line stands at the frame the play ended on. Returns
// false when the device went away.
bool runStatusLoop(LiveDevice& device, AudioOutput& output, StatusLine& status,
                   const std::function<StatusReport()>& report, const PollStep& step = {});

// The view loop's hooks. `afterKey` sees each poll's action (None without a key) before the
// controls (the key map's settings) go to the callback; `layout` takes the callback's latest
// snapshot and lays it out.
struct ViewHooks {
    std::function<void(ViewAction action, bool stopping)> afterKey;
    std::function<std::vector<ViewLine>(const ViewSettings& settings, int width, int height,
                                        PageFit* fit)>
        layout;
};

// The full-screen view's loop on a started device, ending as the status line's does and closing
// the device. Returns false when the device went away.
bool runViewLoop(LiveDevice& device, AudioOutput& output, KeyMap& controls, const ViewHooks& hooks);

// The ending of a play whose device (or a board, or a keyboard it needs) went away: one line on
// stderr and a failure.
int deviceLostExit(const AudioOutput& output);

#endif
