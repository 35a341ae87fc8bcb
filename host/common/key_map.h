// What the keys of the play view do, the one map for the terminal and the page: a key comes in,
// the view settings change and the play gets an action. The page hands its key presses here too,
// as the terminal's codes (a character, or one of ViewKey), and its buttons press the keys they
// stand for, so that a key means the same everywhere. The clock is passed in, so that the wait
// for the digit after 's' can be tested without waiting, and the page can give its own.
#ifndef FMTUNE_HOST_COMMON_KEY_MAP_H
#define FMTUNE_HOST_COMMON_KEY_MAP_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "playback/view/play_view.h"
#include "playback/view/text_page.h"

// Keys that are not characters, as the terminal layer hands them over (the editor's own codes,
// editing/keys/editor_key_codes.h, for the same keys).
enum ViewKey : int {
    keyLeft = 0x1000,
    keyRight,
    keyEscape,
    keyUp,
    keyDown,
    keyPageUp,
    keyPageDown,
    keyHome,
    keyEnd,
    keyF1 = 0x1011,
};

// NotAKey: the key means nothing here (the page lets the browser have it).
enum class ViewAction { None, Quit, PreviousOrder, NextOrder, NotAKey };

class KeyMap {
  public:
    using Clock = std::chrono::steady_clock;
    // How long 's' waits for its digit.
    static constexpr std::chrono::milliseconds soloWait{2000};
    static constexpr int volumeStep = 10;
    static constexpr int maxVolume = 200;
    static constexpr unsigned defaultBeatRows = 4;

    explicit KeyMap(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

    ViewAction press(int key);
    // While a page is shown in the grid's place: a key that moves through it (the arrows up and
    // down, PgUp PgDn Home End), turns to the next (Tab) or closes it (Esc). False, and nothing
    // changed, for any other key or when no page is shown.
    bool pageKey(int key);
    // How far the page shown scrolls, as its last layout found; the scroll keys keep within it.
    void setPageFit(const PageFit& fit) { fit_ = fit; }
    // The seconds the time keys asked to move by since the last call (, . five back and on,
    // < > thirty), for the host to seek; 0 when none were pressed.
    int takeSeekSeconds() { return std::exchange(seekSeconds_, 0); }
    // The files the playlist keys asked to move by since the last call (n on, p back).
    int takeTrackStep() { return std::exchange(trackStep_, 0); }
    // Which of how many files plays now ("2/5"), for the title line; empty for one file.
    void setPlace(const std::string& place) { settings_.place = place; }
    static constexpr int shortSeekSeconds = 5;
    static constexpr int longSeekSeconds = 30;
    const ViewSettings& settings() {
        expireSolo();
        return settings_;
    }
    // For notices that come from elsewhere, such as a failed build.
    void setNotice(const std::string& text, NoticeKind kind = NoticeKind::Error) {
        settings_.notice = text;
        settings_.noticeKind = kind;
    }
    // A short mark on the title line, such as "rebuilt 2"; empty for none.
    void setMark(const std::string& text) { settings_.mark = text; }
    // What the latest build said, for the messages page; none for a build without a word.
    void setMessages(std::vector<std::string> messages) {
        settings_.messages = std::move(messages);
    }
    // The tune's beat, as its source says it (0: it does not, and 4 rows stand for a beat).
    void setBeatRows(unsigned rows) { settings_.beatRows = rows != 0 ? rows : defaultBeatRows; }
    void setKeepLooping(bool on) { settings_.keepLooping = on; }
    // A new play starts unpaused, whatever the last one was left as.
    void setPaused(bool on) { settings_.paused = on; }
    // The channels scroll within what fits.
    void setVisibleChannels(unsigned shown) { visible_ = shown; }

  private:
    bool channelKey(int key, bool soloDigit);
    ViewAction settingKey(int key);
    bool displayKey(int key);
    void expireSolo();
    void toggleMute(unsigned channel);
    void solo(unsigned channel);
    void showPage(ViewPage page);

    std::function<Clock::time_point()> now_;
    ViewSettings settings_;
    Clock::time_point soloSince_{};
    unsigned visible_ = gridChannels;
    PageFit fit_{SIZE_MAX, 16};
    int seekSeconds_ = 0;
    int trackStep_ = 0;
};

#endif
