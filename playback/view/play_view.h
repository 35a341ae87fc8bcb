// The musician's view of a play, as lines of text for a screen of a given size: the tune's title
// and timing, the order list around the playing position, a heading per channel with its
// instrument's whole name where there is room, the playing pattern scrolling with its line held
// in the middle (beat rows marked, the next pattern's first rows dimmed after its last row),
// level meters, and the keys. Nothing here draws: a terminal, a browser or a test takes the lines
// and the styles of their spans as they are. Numbers are written as notation.h says.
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

// A pattern as the view shows it.
struct PatternDisplay {
    std::vector<GridRow> rows;         // all 64
    std::map<uint8_t, uint8_t> jumps;  // rows that end the pattern, each with the next one's start
};

// What stays the same for one build of a tune.
struct TuneDisplay {
    std::string name;    // how the user knows the file; shown when the tune has no title
    std::string title;   // the tune's own (tune_credits.h), or empty
    std::string author;  // or empty
    std::string signature;
    int16_t tickRate = 0;
    uint8_t beatRows = 0;    // rows a beat as the source says it; 0 when it does not
    double passSeconds = 0;  // until the first repeat, or until the time limit
    bool repeats = true;     // false: no repeat within the time limit
    double loopSeconds = 0;  // one time round the loop after the first repeat; 0: not known
    std::vector<uint8_t> orders;
    std::map<uint8_t, std::string> instrumentNames;
    bool hasPatterns = true;  // false for a register log: meters only
    std::map<uint8_t, PatternDisplay> patterns;
};

// `image` must have passed the structural check and have a playable tick rate.
TuneDisplay describeTune(const uint8_t* image, const std::string& name);

// Where a play stands, taken from the model between two renders.
struct PlaySnapshot {
    uint64_t frame = 0;
    uint64_t ticks = 0;
    uint8_t order = 0;
    int16_t pattern = -1;
    uint8_t line = 0;  // the line the latest line step played
    uint8_t speed = 0;
    uint32_t repeats = 0;
    uint64_t repeatFrame = 0;  // the frame of the latest repeat, where this time round began
    bool ended = false;
    std::array<uint8_t, playerChannelCount> instruments{};
    std::array<uint16_t, playerChannelCount> peaks{};  // set by whoever measures
    bool peaksMeasured = false;
};

PlaySnapshot snapshotOf(const PlayModel& model);

// Where a play stands before its first line plays: order position 0, the pattern there, line 00.
PlaySnapshot snapshotBeforePlay(const uint8_t* image);

enum class NoticeKind : uint8_t { Error, Info };

// A list shown in the grid's place, behind a key: the keys ('?'), the effect reference (e, F1),
// the messages of the latest build (w).
enum class ViewPage : uint8_t { None, Keys, Effects, Messages };

// What the listener has chosen, and what the host has to say for the moment.
struct ViewSettings {
    bool paused = false;
    uint16_t audible = allPlayerChannels;
    bool keepLooping = false;
    int volumePercent = 100;
    ViewPage page = ViewPage::None;
    size_t pageFirst = 0;       // the page's first line shown, as the scroll keys left it
    bool showKeys = false;      // page is Keys, for hosts that ask only that
    unsigned firstChannel = 0;  // the leftmost channel shown when not all fit
    bool soloPending = false;   // 's' was pressed, a digit comes next
    unsigned beatRows = 4;      // a beat row every this many rows; 0: none marked
    std::string notice;         // a line for the moment, such as a build error; long ones wrap
    NoticeKind noticeKind = NoticeKind::Error;
    std::string mark;   // a short mark on the title line, such as "rebuilt 2"
    std::string place;  // which file of a playlist plays, "2/5"; empty for one file
    // The latest build's error or warnings, one line each, for the Messages page.
    std::vector<std::string> messages;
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
    Note,        // a cell's note
    Instrument,  // a cell's instrument
    Command,     // a cell's command
    Beat,        // the number of a beat row
    Notice,      // a line for the moment that is no error
    Cursor,      // the editor's cursor
    Selected,    // cells of the editor's selected block
};

struct ViewSpan {
    size_t start = 0;
    size_t length = 0;
    ViewStyle style = ViewStyle::Plain;
};

struct ViewLine {
    std::string text;  // at most `width` bytes, all printable ASCII
    std::vector<ViewSpan> spans;
    bool beatRow = false;  // a grid row on a beat: drawn brighter as a whole
};

struct PageFit;

// Exactly `height` lines. Channels are shown from settings.firstChannel on, as many as fit. A
// page shown in the grid's place tells `fit`, when given, how far it scrolls.
std::vector<ViewLine> layoutView(const TuneDisplay& tune, const PlaySnapshot& play,
                                 const ViewSettings& settings, int width, int height,
                                 PageFit* fit = nullptr);

struct KeyHelp;

// The play view's keys, as '?' lists them.
const std::vector<KeyHelp>& playViewKeyHelp();

// The page settings.page names, in `height` lines: `keys` on the Keys page (the play view's, or
// the editor's own).
std::vector<ViewLine> shownPage(const ViewSettings& settings, const std::vector<KeyHelp>& keys,
                                int height, size_t width, PageFit* fit);

// The lines a notice takes under the grid, at most this many, its words wrapped.
constexpr size_t mostNoticeLines = 3;
std::vector<ViewLine> noticeLines(const std::string& notice, NoticeKind kind, size_t width);

// How many channels' cells fit in `width` columns (at least 1).
unsigned channelsThatFit(int width);

// A meter's length, 0..cells, for a peak of a channel's sum: 48 dB shown, up to a channel's full
// swing (one operator at its loudest).
unsigned meterCells(uint16_t peak, unsigned cells);

// The beat settings the 'b' key steps through, up and down: 0 marks none.
unsigned nextBeatRows(unsigned beatRows, bool up);

#endif
