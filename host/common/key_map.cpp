/*
 * Turns one key press at a time into a change of the view settings or an action for the play.
 * press tries the channel keys first, then the keys for playing, then those for display; a key
 * that none of them takes comes back as NotAKey. The wait after 's' is a flag and a start time,
 * checked against the clock at the next press or reading of the settings, so no timer is needed.
 */
#include "host/common/key_map.h"

#include <algorithm>
#include <cstring>

namespace {

// Shift with a digit on a US keyboard; other layouts can use 's' and the digit.
const char shiftedDigits[] = "!@#$%^&*(";

}  // namespace

void KeyMap::expireSolo() {
    // The wait ends at 2000 ms exactly: a digit at 1999 ms solos, one at 2000 ms mutes.
    if (settings_.soloPending && now_() - soloSince_ >= soloWait) {
        settings_.soloPending = false;
    }
}

// A set bit is a channel that is heard; key '3' is channel 2 and flips 0x04.
void KeyMap::toggleMute(unsigned channel) {
    settings_.audible = static_cast<uint16_t>(settings_.audible ^ (1u << channel));
}

// Soloing the channel that already plays alone brings all back, so that the same key undoes it.
void KeyMap::solo(unsigned channel) {
    const uint16_t alone = static_cast<uint16_t>(1u << channel);
    settings_.audible = settings_.audible == alone ? allPlayerChannels : alone;
}

ViewAction KeyMap::press(int key) {
    expireSolo();
    // The flag is read after expiry and cleared before the key is handled, so 's' holds for the
    // next key only, whichever it is, and a second 's' can set it anew.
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
    // strchr turns its key into a char, so keyLeft (0x1000) would be cut to 0 and match the
    // string's end; the range keeps such codes out.
    if (key > 0 && key < 0x100) {
        const char* shifted = std::strchr(shiftedDigits, key);
        if (shifted != nullptr && *shifted != '\0') {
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
            settings_.showKeys = !settings_.showKeys;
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
            // Stops once the last channel shows; while visible_ is still gridChannels nothing
            // scrolls.
            if (settings_.firstChannel + visible_ < gridChannels) {
                ++settings_.firstChannel;
            }
            return true;
        default:
            return false;
    }
}
