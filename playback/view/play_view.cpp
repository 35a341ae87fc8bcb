/*
 * Builds the play screen as styled text lines, in two stages. describeTune reads an image into a
 * TuneDisplay with its texts, timing and pattern grids, and snapshotOf copies the moving state out
 * of the model. layoutView then needs just these two and the settings, and stacks the header,
 * headings, grid or page, meters and footer into exactly the height asked for. The smaller
 * functions settle questions of size and choice, such as how many channels fit or how long a meter
 * is.
 */
#include "playback/view/play_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "playback/intake/tune_credits.h"
#include "playback/intake/tune_summary.h"
#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/command_reference.h"
#include "playback/view/text_page.h"
#include "playback/view/view_line_builder.h"
#include "playback/view/view_parts.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

constexpr double meterRangeDb = 48.0;
// One operator at its loudest swings the channel's sum this far; two carriers can pass it and
// fill the meter. A channel's notes sit some 6 to 30 dB below, where the meter has its room.
constexpr double meterFullScale = 4095.0;
// The grid keeps at least this many rows when headings would take lines from it.
constexpr int leastGridRows = 5;
constexpr unsigned mostHeadingLines = 3;

// Lets describeTune load a player without a chip: every register write is dropped.
void noWrite(void*, uint16_t, uint8_t) {}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Needs tune.tickRate set beforehand, as it divides ticks by it. With a rate of zero or less the
// times keep their default of 0, which the status texts take as unknown.
void describeTiming(const uint8_t* image, TuneDisplay& tune) {
    if (tune.tickRate <= 0) {
        return;
    }
    const TuneLength length = measureTuneLength(image);
    tune.passSeconds = static_cast<double>(length.ticks) / tune.tickRate;
    tune.repeats = length.repeated;
    // Without a repeat there is no loop to measure, and loopSeconds stays 0.
    if (length.repeated) {
        tune.loopSeconds = static_cast<double>(measureLoopTicks(image)) / tune.tickRate;
    }
}

}  // namespace

TuneDisplay describeTune(const uint8_t* image, const std::string& name) {
    const TuneSummary summary = summarizeTune(image);
    const TuneCredits credits = readTuneCredits(image);
    TuneDisplay tune;
    tune.name = viewText(name);
    tune.title = viewText(credits.title);
    tune.author = viewText(credits.author);
    tune.signature = viewText(trimmed(summary.signature));
    tune.tickRate = summary.tickRate;
    tune.orders = summary.orders;
    describeTiming(image, tune);
    for (const InstrumentSummary& instrument : summary.instruments) {
        tune.instrumentNames[instrument.number] = viewText(instrument.name, 64);
    }
    // A loaded player knows where each pattern's line records start.
    auto player = std::make_unique<TunePlayer>();
    // The load has to come before the blocks are looked up, and the player has to outlive the loop
    // below, since the view reads from it.
    player->load(image, noWrite, nullptr);
    const PlayerView view(*player);
    for (const uint8_t number : summary.patterns) {
        const uint8_t* block = view.patternBlock(number);
        // The cells are strings of their own, so the display stays valid once the player is gone.
        tune.patterns[number] = PatternDisplay{patternGrid(block), patternJumps(block)};
    }
    return tune;
}

// Leaves peaks and peaksMeasured at their defaults; the caller fills them in if it measures
// levels.
PlaySnapshot snapshotOf(const PlayModel& model) {
    PlaySnapshot play;
    const PlayerView view = model.player();
    const PlayModel::Position position = model.position();
    play.frame = model.frame();
    play.ticks = model.ticks();
    play.order = position.order;
    play.pattern = position.pattern;
    play.line = position.line;
    play.speed = view.speed();
    play.repeats = model.repeatsHeard();
    play.repeatFrame = model.lastRepeatFrame();
    // Any phase other than Playing counts as ended.
    play.ended = model.phase() != PlayModel::Phase::Playing;
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        play.instruments[c] = view.channel(c).instrument;
    }
    return play;
}

PlaySnapshot snapshotBeforePlay(const uint8_t* image) {
    const PlayModel model(image);
    return snapshotOf(model);
}

// The width is compared before the subtraction, so a screen narrower than the line numbers gives
// no room instead of a huge unsigned number. The clamp still shows one channel then.
unsigned channelsThatFit(int width) {
    const size_t room = width > static_cast<int>(lineNumberWidth)
                            ? static_cast<size_t>(width) - lineNumberWidth
                            : 0;
    return static_cast<unsigned>(std::clamp<size_t>(room / narrowColumn, 1, gridChannels));
}

// Maps the peak's level from -48..0 dB onto the cells. A peak of 410 is about -20 dB, so 28/48 of
// the range, which lights 7 of 12 cells. Peaks above full scale fill the meter, and very quiet
// ones round to no cell; zero returns early because it has no logarithm.
unsigned meterCells(uint16_t peak, unsigned cells) {
    if (peak == 0) {
        return 0;
    }
    const double db = 20.0 * std::log10(static_cast<double>(peak) / meterFullScale);
    const double fraction = std::clamp((db + meterRangeDb) / meterRangeDb, 0.0, 1.0);
    return static_cast<unsigned>(std::lround(fraction * cells));
}

// The steps must stay sorted for the binary searches. A value between steps moves to its
// neighbour, so 5 goes up to 6 or down to 4, and both ends wrap: up from 16 gives 0, down from 0
// gives 16.
unsigned nextBeatRows(unsigned beatRows, bool up) {
    static const unsigned steps[] = {0, 2, 3, 4, 6, 8, 12, 16};
    const size_t count = sizeof steps / sizeof steps[0];
    if (up) {
        const unsigned* next = std::upper_bound(steps, steps + count, beatRows);
        return next == steps + count ? steps[0] : *next;
    }
    const unsigned* below = std::lower_bound(steps, steps + count, beatRows);
    return below == steps ? steps[count - 1] : *(below - 1);
}

const std::vector<KeyHelp>& playViewKeyHelp() {
    static const std::vector<KeyHelp> help = {
        {"space", "pause / resume"},
        {"<- ->", "previous / next order position"},
        {", .", "5 seconds back / on, landing on that very frame (< > 30 seconds)"},
        {"1-9", "mute / unmute a channel"},
        {"Shift+1-9", "solo a channel (or s, then the digit)"},
        {"0", "all channels on"},
        {"+ -", "output volume"},
        {"b B", "beat rows every more / fewer rows (2 3 4 6 8 12 16, or none)"},
        {"[ ]", "scroll the channels when not all fit"},
        {"l", "keep looping past the repeat"},
        {"e F1", "the effect reference: every command and its parameter"},
        {"w", "the messages of the latest build (with --watch)"},
        {"?", "this list; Tab goes on to the next page, Esc back"},
        {"n p", "next / previous file, when several are played"},
        {"q Esc", "end"},
    };
    return help;
}

std::vector<ViewLine> shownPage(const ViewSettings& settings, const std::vector<KeyHelp>& keys,
                                int height, size_t width, PageFit* fit) {
    std::vector<PageLine> text;
    std::string title;
    switch (settings.page) {
        case ViewPage::Keys:
            title = "Keys";
            text = tableLines(keys, width > 2 ? width - 2 : width);
            break;
        case ViewPage::Effects:
            title = "Effects";
            text = commandReferenceLines(width > 2 ? width - 2 : width);
            break;
        case ViewPage::Messages:
            title = "The latest build said";
            for (const std::string& message : settings.messages) {
                // Each message is wrapped by itself, so one message can take several lines of the
                // page.
                for (std::string& line : wrappedText(viewText(message, 400), width - 2, 4)) {
                    text.push_back({std::move(line)});
                }
            }
            if (settings.messages.empty()) {
                text.push_back({"nothing: no error and no warning"});
            }
            break;
        case ViewPage::None:
            break;
    }
    return pageLines(title, text, settings.pageFirst, height, width, fit);
}

std::vector<ViewLine> layoutView(const TuneDisplay& tune, const PlaySnapshot& play,
                                 const ViewSettings& settings, int width, int height,
                                 PageFit* fit) {
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const int h = std::max(height, 1);
    const ChannelColumns columns = channelColumns(tune, settings, width);
    std::vector<ViewLine> footer = footerLines(settings, columns, w);
    // Title, timing and orders above the headings; meters and the footer below the grid. A
    // notice of more than one line takes the lines it needs from the grid.
    const int fixed = 4 + static_cast<int>(footer.size());
    // Headings may use only what is left once the grid has its least rows, but are always offered
    // one line. With a one-line footer, height 12 leaves 12 - 5 - 5 = 2 lines for headings, and
    // height 24 leaves 14, capped at 3.
    const int spare = std::max(h - fixed - leastGridRows, 1);
    const unsigned headings =
        headingLinesWanted(tune, columns, std::min(mostHeadingLines, static_cast<unsigned>(spare)));
    // The grid takes the rest, and at least one row even when the screen has no room for it; the
    // final resize cuts the excess.
    const int gridHeight = std::max(h - fixed - static_cast<int>(headings), 1);

    std::vector<ViewLine> lines;
    lines.push_back(titleLine(tune, play, settings, w));
    lines.push_back(timingLine(tune, play, settings, w));
    lines.push_back(orderLine(tune, play, w));
    for (ViewLine& line : headingLines(tune, play, settings, columns, headings, w)) {
        lines.push_back(std::move(line));
    }
    std::vector<ViewLine> middle;
    // The page is tested before hasPatterns, so that the key list and the other pages open over a
    // register log too.
    if (settings.page != ViewPage::None) {
        middle = shownPage(settings, playViewKeyHelp(), gridHeight, w, fit);
    } else if (!tune.hasPatterns) {
        middle.resize(static_cast<size_t>(gridHeight));
        ViewLineBuilder note(w);
        note.add("  a register log: no patterns to show", ViewStyle::Dim);
        // gridHeight is at least 1, so the middle index always exists.
        middle[static_cast<size_t>(gridHeight / 2)] = note.take();
    } else {
        middle = patternRowLines(tune, play, settings, columns, gridHeight, w);
    }
    for (ViewLine& line : middle) {
        lines.push_back(std::move(line));
    }
    lines.push_back(meterLine(play, settings, columns, w));
    for (ViewLine& line : footer) {
        lines.push_back(std::move(line));
    }
    // Keeps the promise of exact height: a screen too short for everything loses lines from the
    // bottom, footer first, then the meters.
    lines.resize(static_cast<size_t>(h));
    return lines;
}
