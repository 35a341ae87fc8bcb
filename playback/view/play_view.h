// The musician's view of a play, as lines of text for a screen of a given size: header, order
// list, the playing pattern scrolling with its line held in the middle, per-channel instruments
// and level meters, and the keys. Nothing here draws: a terminal, a browser or a test takes the
// lines and the styles of their spans as they are.
#ifndef FMTUNE_PLAYBACK_VIEW_PLAY_VIEW_H
#define FMTUNE_PLAYBACK_VIEW_PLAY_VIEW_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "playback/model/channel_halves.h"
#include "playback/view/pattern_grid.h"

class PlayModel;

// What stays the same for one build of a tune.
struct TuneDisplay {
    std::string title;  // the description, else the file name
    std::string signature;
    int16_t tickRate = 0;
    std::string total;  // "3:34", ">60:00" when it does not repeat in time
    std::vector<uint8_t> orders;
    std::map<uint8_t, std::string> instrumentNames;
    bool hasPatterns = true;  // false for a register log: meters only
    std::map<uint8_t, std::vector<GridRow>> patterns;
};

// `image` must have passed the structural check.
TuneDisplay describeTune(const uint8_t* image, const std::string& name, const std::string& total);

// Where a play stands, taken from the model between two renders.
struct PlaySnapshot {
    uint64_t frame = 0;
    uint64_t ticks = 0;
    uint8_t order = 0;
    int16_t pattern = -1;
    uint8_t line = 0;  // the line the latest line step played
    uint8_t speed = 0;
    uint32_t repeats = 0;
    bool ended = false;
    std::array<uint8_t, playerChannelCount> instruments{};
    std::array<uint16_t, playerChannelCount> peaks{};  // set by whoever measures
    bool peaksMeasured = false;
};

PlaySnapshot snapshotOf(const PlayModel& model);

// What the listener has chosen.
struct ViewSettings {
    bool paused = false;
    uint16_t audible = allPlayerChannels;
    bool keepLooping = false;
    int volumePercent = 100;
    bool showKeys = false;
    unsigned firstChannel = 0;  // the leftmost channel shown when not all fit
    bool soloPending = false;   // 's' was pressed, a digit comes next
    std::string notice;         // a line for the moment, such as a build error
};

enum class ViewStyle : uint8_t {
    Plain,
    Title,
    Heading,
    Playing,  // the line that plays now
    Muted,
    Dim,
    MeterLow,
    MeterMid,
    MeterHigh,
    Current,  // the order position that plays now
    Error,
    Cursor,    // the editor's cursor
    Selected,  // cells of the editor's selected block
};

struct ViewSpan {
    size_t start = 0;
    size_t length = 0;
    ViewStyle style = ViewStyle::Plain;
};

struct ViewLine {
    std::string text;  // at most `width` bytes, all printable ASCII
    std::vector<ViewSpan> spans;
};

// Exactly `height` lines. Channels are shown from settings.firstChannel on, as many as fit.
std::vector<ViewLine> layoutView(const TuneDisplay& tune, const PlaySnapshot& play,
                                 const ViewSettings& settings, int width, int height);

// An order list entry as the view shows it: "05" for a pattern, "J05" for a jump to a position.
std::string orderEntryText(uint8_t entry);

// How many channels' cells fit in `width` columns (at least 1).
unsigned channelsThatFit(int width);

// A meter's length, 0..cells, for a peak of the channel sum on a 16-bit scale: 48 dB shown.
unsigned meterCells(uint16_t peak, unsigned cells);

#endif
