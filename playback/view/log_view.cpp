/*
 * Turns a register log and the standing of its play into the text lines of a screen. describeLog
 * reduces the log to display strings and frame counts, and layoutLogView combines them with a
 * snapshot taken during play. The body comes from layoutView, called with an empty tune and a
 * snapshot holding just the peaks; its first three lines, and sometimes its last, are then
 * overwritten. This relies on layoutView putting title, timing and orders on top and the footer at
 * the bottom.
 */
#include "playback/view/log_view.h"

#include <algorithm>
#include <cstdio>

#include "playback/model/log_play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/play_status.h"
#include "playback/view/view_line_builder.h"
#include "playback/view/view_parts.h"

namespace {

std::string printable(const std::string& text) {
    return viewText(text);
}

std::string timeOf(uint64_t frame) {
    return formatDuration(static_cast<double>(frame) / LogPlayModel::frameRate, false);
}

}  // namespace

LogDisplay describeLog(const RegisterLog& log, std::string name, bool compressed) {
    LogDisplay display;
    // A name without a slash is kept whole; "logs/a.vgm" becomes "a.vgm".
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    display.title = printable(log.title.empty() ? name : log.title);
    char version[16];
    // The version's digits are read as hex here, so 0x0171 gives "1.71"; the other format prints
    // both bytes in decimal.
    if (log.format == RegisterLog::Format::Vgm) {
        std::snprintf(version, sizeof version, "VGM %x.%02x", log.version >> 8, log.version & 0xFF);
    } else {
        std::snprintf(version, sizeof version, "DRO %u.%u", log.version >> 8, log.version & 0xFF);
    }
    display.format =
        std::string(version) + (compressed ? " (gzip)" : "") + ", " + chipName(log.chip);
    display.game = printable(log.game);
    display.author = printable(log.author);
    // Both times are converted to play frames here, so that they compare directly with the
    // snapshot's frame.
    display.lengthFrames = logFrame(log.length, log.timeRate);
    display.looped = log.looped;
    display.loopFrame = logFrame(log.loopTime, log.timeRate);
    return display;
}

// With a length of 1000 and a loop from 400, frame 1700 is 700 past the end, and 700 % 600 puts it
// at 500. The last guard keeps the subtraction from wrapping and the modulo from dividing by zero
// when the loop has no length. Frame 1000 itself still reads as the end.
uint64_t positionInLog(const LogDisplay& log, uint64_t frame) {
    if (!log.looped || frame <= log.lengthFrames || log.lengthFrames <= log.loopFrame) {
        return frame;
    }
    return log.loopFrame + (frame - log.lengthFrames) % (log.lengthFrames - log.loopFrame);
}

std::vector<ViewLine> layoutLogView(const LogDisplay& log, const LogSnapshot& play,
                                    const ViewSettings& settings, int width, int height,
                                    PageFit* fit) {
    // The tune view's body with no patterns: channel heading, meters and the key line.
    TuneDisplay body;
    body.hasPatterns = false;
    PlaySnapshot meters;
    meters.peaks = play.peaks;
    meters.peaksMeasured = play.peaksMeasured;
    std::vector<ViewLine> lines = layoutView(body, meters, settings, width, height, fit);

    const size_t w = static_cast<size_t>(std::max(width, 1));
    std::vector<ViewLine> header;
    ViewLineBuilder title(w);
    title.add("fmtune  ", ViewStyle::Title).add(log.title, ViewStyle::Title);
    if (!settings.place.empty()) {
        title.add("  " + settings.place, ViewStyle::Current);
    }
    // The pass counts from 0, so the first time through shows "loop 1".
    std::string state = log.looped ? "loop " + std::to_string(play.pass + 1) : "no loop";
    if (play.ended) {
        state += "  ended";
    } else if (settings.paused) {
        state += "  PAUSED";
    }
    title.addRight(state, settings.paused ? ViewStyle::Current : ViewStyle::Heading);
    header.push_back(title.take());

    ViewLineBuilder timing(w);
    timing.add(log.format, ViewStyle::Dim);
    const uint64_t at = positionInLog(log, play.frame);
    timing.add("  ").add(timeOf(at) + " / " + timeOf(log.lengthFrames), ViewStyle::Heading);
    // A log of no length gets an empty bar instead of a division by zero.
    const double fraction = log.lengthFrames > 0
                                ? static_cast<double>(at) / static_cast<double>(log.lengthFrames)
                                : 0.0;
    timing.add(" ").add(progressCells(fraction, progressWidth(w)), ViewStyle::Dim);
    if (log.looped) {
        timing.add("  loop from ", ViewStyle::Dim).add(timeOf(log.loopFrame));
    }
    timing.add("  volume ", ViewStyle::Dim).add(std::to_string(settings.volumePercent) + "%");
    header.push_back(timing.take());

    ViewLineBuilder tags(w);
    tags.add("game ", ViewStyle::Dim).add(log.game.empty() ? "-" : log.game);
    tags.add("  author ", ViewStyle::Dim).add(log.author.empty() ? "-" : log.author);
    header.push_back(tags.take());

    // On a screen of fewer than three lines the header is cut to the lines there are, which keeps
    // the height exact.
    for (size_t i = 0; i < header.size() && i < lines.size(); ++i) {
        lines[i] = std::move(header[i]);
    }
    // The key line, when the screen is tall enough to have one, without the keys a log lacks.
    constexpr int fullHeight = 7;
    // Three header lines, a heading, a body line, the meters and one footer line make seven. On a
    // shorter screen the last line may not be the footer, and with a notice, a pending solo or an
    // open page the footer layoutView made stays.
    if (height >= fullHeight && settings.notice.empty() && !settings.soloPending &&
        settings.page == ViewPage::None) {
        ViewLineBuilder keys(w);
        std::string text = "? keys  space pause  1-9 mute  s solo  0 all  + - volume  q end";
        if (channelsThatFit(width) < playerChannelCount) {
            text += "  [ ] channels";
        }
        keys.add(text, ViewStyle::Dim);
        lines.back() = keys.take();
    }
    return lines;
}
