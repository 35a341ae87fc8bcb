// The play view for a register log: the tune view's meters and keys under a header of the log's
// own, its format, tag, time and trips round its loop. A log has no patterns to show, and its
// nine channels are the chip's channel pairs as the player groups them.
#ifndef FMTUNE_PLAYBACK_VIEW_LOG_VIEW_H
#define FMTUNE_PLAYBACK_VIEW_LOG_VIEW_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/logs/register_log.h"
#include "playback/view/play_view.h"

// What stays the same for one log.
struct LogDisplay {
    std::string title;   // the tag's title, else the file name
    std::string format;  // "VGM 1.71, OPL3"
    std::string game;
    std::string author;
    uint64_t lengthFrames = 0;
    bool looped = false;
    uint64_t loopFrame = 0;
};

// `name` is how the user knows the log (a path: its last part is shown); `compressed` when it
// came gzip'd.
LogDisplay describeLog(const RegisterLog& log, std::string name, bool compressed);

// Where the play of a log stands.
struct LogSnapshot {
    uint64_t frame = 0;
    uint32_t pass = 0;
    bool ended = false;
    std::array<uint16_t, playerChannelCount> peaks{};
    bool peaksMeasured = false;
};

// Exactly `height` lines, each within `width`.
std::vector<ViewLine> layoutLogView(const LogDisplay& log, const LogSnapshot& play,
                                    const ViewSettings& settings, int width, int height,
                                    PageFit* fit = nullptr);

// Where in one pass a frame of the play falls: past the end of a looped log, it is back in the
// loop.
uint64_t positionInLog(const LogDisplay& log, uint64_t frame);

#endif
