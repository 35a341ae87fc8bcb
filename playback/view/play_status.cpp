/*
 * Puts the standing of a play into words and a progress bar, from a tune's measured times and a
 * snapshot of the play. The count of repeats chooses the clock: at zero, time runs from frame 0
 * against passSeconds, afterwards from repeatFrame against loopSeconds. playTimeText and
 * playFraction must make the same choice, or bar and text would disagree.
 */
#include "playback/view/play_status.h"

#include <algorithm>

#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/notation.h"

namespace {

double secondsOf(uint64_t frames) {
    return static_cast<double>(frames) / PlayModel::frameRate;
}

}  // namespace

std::string playTimeText(const TuneDisplay& tune, const PlaySnapshot& play) {
    if (play.repeats == 0) {
        const std::string total = formatDuration(tune.passSeconds, false);
        return formatDuration(secondsOf(play.frame), false) + " / " +
               (tune.repeats ? total : ">" + total);
    }
    // Frames are unsigned, so a frame before the repeat counts as 0 instead of wrapping to a huge
    // time.
    const uint64_t since = play.frame > play.repeatFrame ? play.frame - play.repeatFrame : 0;
    const std::string within = formatDuration(secondsOf(since), false);
    // A loop of unknown length shows the elapsed time alone.
    return tune.loopSeconds > 0 ? within + " / " + formatDuration(tune.loopSeconds, false) : within;
}

double playFraction(const TuneDisplay& tune, const PlaySnapshot& play) {
    const double length = play.repeats == 0 ? tune.passSeconds : tune.loopSeconds;
    // An unknown length gives an empty bar, not a division by zero.
    if (length <= 0) {
        return 0;
    }
    const uint64_t since =
        play.repeats == 0 ? play.frame
                          : (play.frame > play.repeatFrame ? play.frame - play.repeatFrame : 0);
    return std::min(1.0, secondsOf(since) / length);
}

std::string progressCells(double fraction, size_t cells) {
    // Rounds down, so the last cell fills only at 1.0: 0.99 of 10 cells fills 9. The clamp keeps
    // `cells - filled` from wrapping.
    const auto filled =
        static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(cells));
    return "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "]";
}

std::string loopText(const PlaySnapshot& play) {
    return "loop " + std::to_string(play.repeats + 1);
}

std::string playStatusText(const TuneDisplay& tune, const PlaySnapshot& play) {
    std::string text = playTimeText(tune, play) + "  order " + std::to_string(play.order) + "/" +
                       std::to_string(tune.orders.size()) + "  pattern " +
                       patternText(play.pattern) + "  line " + rowText(play.line);
    if (play.repeats > 0) {
        text += "  " + loopText(play);
    }
    return text;
}
