#include "host/web/browser_keys.h"

#include <cctype>
#include <cstring>

#include "editing/keys/editor_key_codes.h"
#include "host/common/key_map.h"

namespace {

namespace keys = editing::keys;

// Shift with a digit on a US keyboard, which the key map reads as a solo.
const char shiftedDigits[] = "!@#$%^&*(";

struct NamedKey {
    const char* name;
    int code;
};

const NamedKey editorNamedKeys[] = {
    {"ArrowLeft", keys::left},    {"ArrowRight", keys::right}, {"Escape", keys::escape},
    {"ArrowUp", keys::up},        {"ArrowDown", keys::down},   {"PageUp", keys::pageUp},
    {"PageDown", keys::pageDown}, {"Home", keys::home},        {"End", keys::end},
    {"Insert", keys::insert},     {"Delete", keys::deleteKey}, {"Backspace", keys::backspace},
    {"Enter", keys::enter},       {"Tab", keys::tab},
};

static_assert(keys::left == keyLeft && keys::right == keyRight && keys::escape == keyEscape,
              "a key reaches the play keys unchanged");

// The one character `key` holds, or -1 for a named key ("Enter") or an empty one. Only the
// Basic Multilingual Plane: a key of two UTF-16 units was no character to the page before.
int characterOf(const std::string& key) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    const size_t size = key.size();
    if (size == 1 && bytes[0] < 0x80) {
        return bytes[0];
    }
    if (size == 2 && (bytes[0] & 0xE0) == 0xC0 && (bytes[1] & 0xC0) == 0x80) {
        return (bytes[0] & 0x1F) << 6 | (bytes[1] & 0x3F);
    }
    if (size == 3 && (bytes[0] & 0xF0) == 0xE0 && (bytes[1] & 0xC0) == 0x80 &&
        (bytes[2] & 0xC0) == 0x80) {
        return (bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
    }
    return -1;
}

// The digit of "Digit3" (and, with `numpad`, "Numpad3"), or -1.
int digitOf(const std::string& code, bool numpad) {
    for (const char* prefix : {"Digit", "Numpad"}) {
        const size_t length = std::strlen(prefix);
        if ((numpad || prefix[0] == 'D') && code.size() == length + 1 &&
            code.compare(0, length, prefix) == 0 &&
            std::isdigit(static_cast<unsigned char>(code[length]))) {
            return code[length] - '0';
        }
    }
    return -1;
}

// A digit's key as the key map reads it: the digit, or with Shift its solo character.
int digitKey(int digit, bool shift) {
    return shift && digit > 0 ? shiftedDigits[digit - 1] : '0' + digit;
}

// F1..F12 as their number, else 0.
int functionNumber(const std::string& key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') {
        return 0;
    }
    int number = 0;
    for (size_t i = 1; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) {
            return 0;
        }
        number = 10 * number + (key[i] - '0');
    }
    return key[1] != '0' && number >= 1 && number <= 12 ? number : 0;
}

}  // namespace

int playKeyOf(const std::string& key, const std::string& code, uint32_t modifiers) {
    if ((modifiers & (browserCtrl | browserAlt | browserMeta)) != 0) {
        return -1;
    }
    const int digit = digitOf(code, true);
    if (digit >= 0) {
        return digitKey(digit, (modifiers & browserShift) != 0);
    }
    if (code == "Space") {
        return ' ';
    }
    if (key == "ArrowLeft") {
        return keyLeft;
    }
    if (key == "ArrowRight") {
        return keyRight;
    }
    if (key == "Escape") {
        return keyEscape;
    }
    // The effect reference's other key, and the key that turns a page to the next.
    if (key == "F1") {
        return keyF1;
    }
    if (key == "Tab") {
        return '\t';
    }
    return characterOf(key);
}

int editorKeyOf(const std::string& key, const std::string& code, uint32_t modifiers) {
    const bool shift = (modifiers & browserShift) != 0;
    const int character = characterOf(key);
    int result = -1;
    if (const int number = functionNumber(key)) {
        result = keys::function(number);
    } else if (key == "Tab" && shift) {
        result = keys::backTab;
    } else {
        for (const NamedKey& named : editorNamedKeys) {
            if (key == named.name) {
                result = named.code;
            }
        }
        if (result < 0) {
            result = character;
        }
    }
    if (result < 0) {
        return -1;
    }
    if ((modifiers & browserCtrl) != 0 && character >= 0 && character < 0x80 &&
        std::isalpha(character)) {
        return keys::ctrl(static_cast<char>(std::tolower(character)));
    }
    if ((modifiers & (browserCtrl | browserMeta)) != 0) {
        return -1;
    }
    if ((modifiers & browserAlt) != 0) {
        // A digit by its key, as the play keys read it, Shift giving a solo; a letter too, as
        // Alt on some layouts makes another character of it.
        const int digit = digitOf(code, false);
        if (digit >= 0) {
            result = digitKey(digit, shift);
        } else if (code.size() == 4 && code.compare(0, 3, "Key") == 0 &&
                   std::isupper(static_cast<unsigned char>(code[3]))) {
            result = std::tolower(static_cast<unsigned char>(code[3]));
        }
        result |= keys::alt;
    }
    if (shift && character < 0 && key != "Tab") {
        result |= keys::shift;
    }
    return result;
}
