// The lines around the grid: the title, the timing, the order list, the footer and the key list.
#include <algorithm>

#include "playback/view/notation.h"
#include "playback/view/play_status.h"
#include "playback/view/text_page.h"
#include "playback/view/view_line_builder.h"
#include "playback/view/view_parts.h"

namespace {

// An order list entry in a slot of `width` columns: "[10]" for the playing one, " 10 " else,
// so that the numbers stand in the same place whether marked or not.
std::string orderSlot(const std::string& entry, bool playing, size_t width) {
    // Padding goes on the left, so numbers line up at their right edge: in a slot of 4, "5"
    // becomes "  5 " and, when playing, " [5]".
    const std::string text = playing ? "[" + entry + "]" : " " + entry + " ";
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

}  // namespace

size_t progressWidth(size_t width) {
    return width >= 120 ? 24 : width >= 80 ? 12 : 6;
}

ViewLine titleLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                   size_t width) {
    ViewLineBuilder line(width);
    line.add("fmtune  ", ViewStyle::Title);
    // Text from the tune goes through viewText because the line builder counts bytes as columns.
    line.add(viewText(tune.title.empty() ? tune.name : tune.title), ViewStyle::Title);
    if (!tune.author.empty()) {
        line.add("  by ", ViewStyle::Dim).add(viewText(tune.author));
    }
    if (!settings.place.empty()) {
        line.add("  " + settings.place, ViewStyle::Current);
    }
    std::string state = loopText(play);
    if (settings.keepLooping) {
        state += " (looping on)";
    }
    // An ended tune shows "ended" even when it is also paused.
    if (play.ended) {
        state += "  ended";
    } else if (settings.paused) {
        state += "  PAUSED";
    }
    if (!settings.mark.empty()) {
        // addRight places the whole text or nothing, and it goes in as one span. No piece added
        // before it uses Heading, so a last span in that style shows that the text was placed.
        line.addRight(settings.mark + "  " + state, ViewStyle::Heading);
        ViewLine taken = line.take();
        // The mark stands out, the state beside it does not.
        if (!taken.spans.empty() && taken.spans.back().style == ViewStyle::Heading) {
            ViewSpan& right = taken.spans.back();
            taken.spans.push_back({right.start, settings.mark.size(), ViewStyle::Current});
            right.start += settings.mark.size();
            right.length -= settings.mark.size();
        }
        return taken;
    }
    line.addRight(state, settings.paused ? ViewStyle::Current : ViewStyle::Heading);
    return line.take();
}

// The builder cuts whatever passes `width`, so the order of the pieces decides what a narrow
// screen loses: the signature goes first, the time last.
ViewLine timingLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                    size_t width) {
    ViewLineBuilder line(width);
    line.add(playTimeText(tune, play), ViewStyle::Heading);
    line.add(" ").add(progressCells(playFraction(tune, play), progressWidth(width)),
                      ViewStyle::Dim);
    line.add("  speed ", ViewStyle::Dim).add(std::to_string(play.speed));
    line.add("  rate ", ViewStyle::Dim).add(std::to_string(tune.tickRate) + "/s");
    // A beat of 0 means that the grid marks no beat rows, hence the dash.
    line.add("  beat ", ViewStyle::Dim)
        .add(settings.beatRows == 0 ? "-" : std::to_string(settings.beatRows));
    line.add("  volume ", ViewStyle::Dim).add(std::to_string(settings.volumePercent) + "%");
    if (!tune.signature.empty()) {
        line.add("  signature ", ViewStyle::Dim).add("\"" + viewText(tune.signature) + "\"");
    }
    return line.take();
}

// The window keeps the playing position in sight with a quarter of the room before it; where
// entries are left out at either end, "..." says so.
ViewLine orderLine(const TuneDisplay& tune, const PlaySnapshot& play, size_t width) {
    ViewLineBuilder line(width);
    const std::string label = "order ";
    const std::string cut = " ...";
    line.add(label, ViewStyle::Dim);
    const size_t count = tune.orders.size();
    if (count == 0) {
        return line.take();
    }
    size_t widest = 1;
    for (const uint8_t entry : tune.orders) {
        widest = std::max(widest, orderEntryText(entry).size());
    }
    // Two columns more than the widest entry leave space for the brackets or blanks that orderSlot
    // puts around it.
    const size_t slot = widest + 2;
    const size_t free = width > label.size() ? width - label.size() : 0;
    size_t room = free / slot;
    // Only a list that does not fit whole gives up space for a " ..." at both ends. In width 80
    // with two-character entries, `free` is 74 and `slot` 4, which holds 18 entries; a list of 40
    // is therefore shown 16 at a time.
    if (count > room) {
        room = free > 2 * cut.size() ? (free - 2 * cut.size()) / slot : 0;
    }
    // One entry is kept however narrow the screen is, and the builder cuts it if need be.
    room = std::max<size_t>(room, 1);
    // Held inside the list so that the window stays valid when the position lies past the end; the
    // loop below compares with the unclamped position, so then no entry is marked.
    const size_t playing = std::min<size_t>(play.order, count - 1);
    size_t first = 0;
    if (count > room) {
        // With 16 of 40 entries shown, position 20 starts the window at 16, position 2 at 0, and
        // position 38 at 24, the last start that still fills it.
        first = std::min(playing > room / 4 ? playing - room / 4 : 0, count - room);
    }
    const size_t end = std::min(count, first + room);
    if (count > room) {
        // Blanks as wide as the mark keep the entries from shifting once the window leaves the
        // start of the list.
        line.add(first > 0 ? cut : std::string(cut.size(), ' '), ViewStyle::Dim);
    }
    for (size_t i = first; i < end; ++i) {
        const bool current = i == play.order;
        line.add(orderSlot(orderEntryText(tune.orders[i]), current, slot),
                 current ? ViewStyle::Current : ViewStyle::Plain);
    }
    if (end < count) {
        line.add(cut, ViewStyle::Dim);
    }
    return line.take();
}

std::vector<ViewLine> noticeLines(const std::string& notice, NoticeKind kind, size_t width) {
    const ViewStyle style = kind == NoticeKind::Error ? ViewStyle::Error : ViewStyle::Notice;
    // Lines after the first are indented by 2, which sets them apart as a continuation. An empty
    // notice would still give one line.
    std::vector<std::string> words = wrappedText(viewText(notice, 400), width, 2);
    if (words.size() > mostNoticeLines) {
        words.resize(mostNoticeLines);
        std::string& last = words.back();
        // The last line kept gives up its tail for the dots: in width 40 it holds at most 37
        // characters of text. At a width of 3 or less only the dots remain.
        last = last.substr(0, width > 3 ? std::min(last.size(), width - 3) : 0) + "...";
    }
    std::vector<ViewLine> lines;
    for (const std::string& text : words) {
        ViewLineBuilder line(width);
        line.add(text, style);
        lines.push_back(line.take());
    }
    return lines;
}

std::vector<ViewLine> footerLines(const ViewSettings& settings, const ChannelColumns& columns,
                                  size_t width) {
    // A notice replaces everything else in the footer, even a pending solo prompt; the prompt in
    // turn goes before the hints of an open page.
    if (!settings.notice.empty()) {
        return noticeLines(settings.notice, settings.noticeKind, width);
    }
    ViewLineBuilder footer(width);
    if (settings.soloPending) {
        footer.add("solo which channel? 1-9", ViewStyle::Current);
    } else if (settings.page != ViewPage::None) {
        footer.add("Esc back  Tab next page  ? keys  e effects", ViewStyle::Dim);
        if (!settings.messages.empty()) {
            footer.add("  w messages", ViewStyle::Dim);
        }
    } else {
        // hintsThatFit drops hints from the end, so their position here is their priority.
        std::vector<std::string> hints = {"? keys",    "q end",    "space pause", "<- -> order",
                                          ", . seek",  "1-9 mute", "s solo",      "0 all",
                                          "e effects", "b beat"};
        if (!settings.messages.empty()) {
            hints.insert(hints.begin() + 2, "w messages");
        }
        // Offered only when some channels are off the screen. It goes in at the same place as the
        // messages hint but after it, so it ends up ahead of it: keys, end, channels, messages,
        // then the rest.
        if (columns.shown < gridChannels) {
            hints.insert(hints.begin() + 2, "[ ] channels");
        }
        footer.add(hintsThatFit(hints, width), ViewStyle::Dim);
    }
    return {footer.take()};
}
