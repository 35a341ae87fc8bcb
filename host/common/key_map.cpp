/*
 * Turns key codes into changed view settings, amounts for the host to collect and an action for it
 * to carry out. A key is offered first to the page shown, then to the channel keys, then to the
 * setting and display keys, and the first to know it ends the search; that is why Esc closes an
 * open page before it can quit. A solo spans two presses, and its wait is checked when a key
 * arrives or the settings are read. Seeks and playlist steps add up until the host takes them.
 */
#include "host/common/key_map.h"

#include <algorithm>
#include <cstring>

namespace {

// Shift with a digit on a US keyboard; other layouts can use 's' and the digit.
const char shiftedDigits[] = "!@#$%^&*(";

}  // namespace

// No timer runs, so whoever looks at soloPending has to call this first, as press and settings do.
// A digit after 1999 ms still solos; at 2000 ms it mutes.
void KeyMap::expireSolo() {
    if (settings_.soloPending && now_() - soloSince_ >= soloWait) {
        settings_.soloPending = false;
    }
}

// Flips the one bit, so a second press undoes the first. Channels count from 0 here: key 3 is
// channel 2, and an audible mask of 101 in binary becomes 001.
void KeyMap::toggleMute(unsigned channel) {
    settings_.audible = static_cast<uint16_t>(settings_.audible ^ (1u << channel));
}

// Soloing the channel that already plays alone brings all back, so that the same key undoes it.
void KeyMap::solo(unsigned channel) {
    // The mask from before the solo is not kept: undoing it also brings back channels that had
    // been muted earlier.
    const uint16_t alone = static_cast<uint16_t>(1u << channel);
    settings_.audible = settings_.audible == alone ? allPlayerChannels : alone;
}

// The same key again, or Esc, closes a page; another page's key turns to it, from its top.
void KeyMap::showPage(ViewPage page) {
    settings_.page = settings_.page == page ? ViewPage::None : page;
    settings_.pageFirst = 0;
    // Follows the page, so that the two settings cannot disagree after a change made here.
    settings_.showKeys = settings_.page == ViewPage::Keys;
}

bool KeyMap::pageKey(int key) {
    if (settings_.page == ViewPage::None) {
        return false;
    }
    // The place can lie past the end when a new layout has made the page shorter, so Up and PgUp
    // pull it back to `most` before they step. With `first` at 12 and `most` at 5, Up gives 4.
    size_t& first = settings_.pageFirst;
    const size_t most = fit_.maxFirst;
    const size_t screen = fit_.rows > 1 ? fit_.rows - 1 : 1;  // a line of the last stays in view
    switch (key) {
        case keyEscape:
            // Handing showPage the page already shown is what closes it.
            showPage(settings_.page);
            return true;
        // Each turn names a page other than the one shown, so Tab does not close the pages: keys,
        // effects, messages, then keys again.
        case '\t':
            // The messages page only when a build had something to say.
            showPage(settings_.page == ViewPage::Keys ? ViewPage::Effects
                     : settings_.page == ViewPage::Effects && !settings_.messages.empty()
                         ? ViewPage::Messages
                         : ViewPage::Keys);
            return true;
        case keyUp:
            first = first > 0 ? std::min(first, most) - 1 : 0;
            return true;
        case keyDown:
            first = std::min(first + 1, most);
            return true;
        case keyPageUp:
            first = std::min(first, most) > screen ? std::min(first, most) - screen : 0;
            return true;
        case keyPageDown:
            first = std::min(first + screen, most);
            return true;
        case keyHome:
            first = 0;
            return true;
        case keyEnd:
            first = most;
            return true;
        default:
            return false;
    }
}

ViewAction KeyMap::press(int key) {
    // Comes first, so that a digit pressed too late counts as a mute.
    expireSolo();
    if (pageKey(key)) {
        // A key the page took also ends a wait for a solo digit, but leaves the notice standing.
        settings_.soloPending = false;
        return ViewAction::None;
    }
    // The wait covers just the next key, so the flag is read and then cleared before the key is
    // acted on; pressing s again sets it anew.
    const bool soloDigit = settings_.soloPending;
    settings_.soloPending = false;
    settings_.notice.clear();
    if (channelKey(key, soloDigit)) {
        return ViewAction::None;
    }
    return settingKey(key);
}

// Digits mute (or, after s, solo) their channel; shifted digits solo it at once.
bool KeyMap::channelKey(int key, bool soloDigit) {
    if (key >= '1' && key <= '9') {
        const unsigned channel = static_cast<unsigned>(key - '1');
        if (soloDigit) {
            solo(channel);
        } else {
            toggleMute(channel);
        }
        return true;
    }
    // strchr narrows its argument to a char, so without the upper bound a code such as 0x1021
    // would pass for '!' (0x21). It also finds the closing zero when asked for 0.
    if (key > 0 && key < 0x100) {
        const char* shifted = std::strchr(shiftedDigits, key);
        if (shifted != nullptr && *shifted != '\0') {
            // The place in the string is the channel: '#' is third, so channel 2.
            solo(static_cast<unsigned>(shifted - shiftedDigits));
            return true;
        }
    }
    return false;
}

ViewAction KeyMap::settingKey(int key) {
    switch (key) {
        case ' ':
            settings_.paused = !settings_.paused;
            break;
        case keyLeft:
            return ViewAction::PreviousOrder;
        case keyRight:
            return ViewAction::NextOrder;
        case 's':
        case 'S':
            settings_.soloPending = true;
            // Each press of s starts the wait afresh.
            soloSince_ = now_();
            break;
        case '0':
            settings_.audible = allPlayerChannels;
            break;
        case 'l':
        case 'L':
            settings_.keepLooping = !settings_.keepLooping;
            break;
        case 'q':
        case 'Q':
        case keyEscape:
            return ViewAction::Quit;
        default:
            return displayKey(key) ? ViewAction::None : ViewAction::NotAKey;
    }
    return ViewAction::None;
}

// The keys that change what is shown or how loud, not what plays.
bool KeyMap::displayKey(int key) {
    switch (key) {
        case '+':
        case '=':
            settings_.volumePercent = std::min(settings_.volumePercent + volumeStep, maxVolume);
            return true;
        case '-':
        case '_':
            settings_.volumePercent = std::max(settings_.volumePercent - volumeStep, 0);
            return true;
        case '?':
            showPage(ViewPage::Keys);
            return true;
        case 'e':
        case 'E':
        case keyF1:
            showPage(ViewPage::Effects);
            return true;
        case 'w':
        case 'W':
            showPage(ViewPage::Messages);
            return true;
        case ',':
        case '.':
            // Adds up between two calls of takeSeekSeconds: three presses of '.' and one of ','
            // come to 10 seconds.
            seekSeconds_ += key == '.' ? shortSeekSeconds : -shortSeekSeconds;
            return true;
        case '<':
        case '>':
            seekSeconds_ += key == '>' ? longSeekSeconds : -longSeekSeconds;
            return true;
        case 'n':
        case 'N':
        case 'p':
        case 'P':
            trackStep_ += key == 'n' || key == 'N' ? 1 : -1;
            return true;
        case 'b':
        case 'B':
            settings_.beatRows = nextBeatRows(settings_.beatRows, key == 'b');
            return true;
        case '[':
            if (settings_.firstChannel > 0) {
                --settings_.firstChannel;
            }
            return true;
        case ']':
            // Stops once the last channel is in view; when all of them fit, the first cannot move
            // on.
            if (settings_.firstChannel + visible_ < gridChannels) {
                ++settings_.firstChannel;
            }
            return true;
        default:
            return false;
    }
}
