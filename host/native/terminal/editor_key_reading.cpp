// The editor's keys from ncurses: the named keys, Shift and Alt with them (terminals send Alt as
// Esc before the key, and modified arrows as sequences that terminfo names kLFT3 and the like).
#include <curses.h>

#include <cstring>

#include "editing/keys/editor_key_codes.h"
#include "host/native/terminal/terminal_screen.h"

namespace keys = editing::keys;

namespace {

constexpr int escape = 27;
constexpr int deleteByte = 127;

int plainKey(int key) {
    switch (key) {
        case KEY_UP:
            return keys::up;
        case KEY_DOWN:
            return keys::down;
        case KEY_LEFT:
            return keys::left;
        case KEY_RIGHT:
            return keys::right;
        case KEY_PPAGE:
            return keys::pageUp;
        case KEY_NPAGE:
            return keys::pageDown;
        case KEY_HOME:
            return keys::home;
        case KEY_END:
            return keys::end;
        case KEY_IC:
            return keys::insert;
        case KEY_DC:
            return keys::deleteKey;
        case KEY_BACKSPACE:
        case deleteByte:
        case 8:
            return keys::backspace;
        case KEY_BTAB:
            return keys::backTab;
        case KEY_ENTER:
        case '\r':
        case '\n':
            return keys::enter;
        default:
            break;
    }
    if (key >= KEY_F(1) && key <= KEY_F(12)) {
        return keys::function(key - KEY_F(0));
    }
    return -1;
}

int shiftedKey(int key) {
    switch (key) {
        case KEY_SR:
            return keys::shift | keys::up;
        case KEY_SF:
            return keys::shift | keys::down;
        case KEY_SLEFT:
            return keys::shift | keys::left;
        case KEY_SRIGHT:
            return keys::shift | keys::right;
        case KEY_SHOME:
            return keys::shift | keys::home;
        case KEY_SEND:
            return keys::shift | keys::end;
        case KEY_SPREVIOUS:
            return keys::shift | keys::pageUp;
        case KEY_SNEXT:
            return keys::shift | keys::pageDown;
        default:
            return -1;
    }
}

// Keys terminfo knows by extended names: kUP3 is Alt-Up, kDN2 Shift-Down, and so on.
int namedKey(int key) {
    const char* name = keyname(key);
    if (name == nullptr || name[0] != 'k') {
        return -1;
    }
    static const struct {
        const char* stem;
        int key;
    } stems[] = {{"kUP", keys::up},      {"kDN", keys::down},      {"kLFT", keys::left},
                 {"kRIT", keys::right},  {"kHOM", keys::home},     {"kEND", keys::end},
                 {"kPRV", keys::pageUp}, {"kNXT", keys::pageDown}, {"kDC", keys::deleteKey},
                 {"kIC", keys::insert}};
    for (const auto& stem : stems) {
        const size_t length = std::strlen(stem.stem);
        if (std::strncmp(name, stem.stem, length) != 0 || name[length] == '\0') {
            continue;
        }
        // The digit says the modifiers: 2 Shift, 3 Alt, 4 Shift-Alt, 5 and up with Ctrl.
        const int digit = name[length] - '0';
        int flags = 0;
        if (digit == 2 || digit == 4 || digit == 6 || digit == 8) {
            flags |= keys::shift;
        }
        if (digit == 3 || digit == 4 || digit == 7 || digit == 8) {
            flags |= keys::alt;
        }
        return stem.key | flags;
    }
    return -1;
}

int editorKeyOf(int key) {
    if (key >= 0 && key < 0x80 && key != deleteByte && key != 8 && key != '\r' && key != '\n' &&
        key != escape) {
        return key;
    }
    const int plain = plainKey(key);
    if (plain >= 0) {
        return plain;
    }
    const int shifted = shiftedKey(key);
    return shifted >= 0 ? shifted : namedKey(key);
}

// Modifier flags of the number a sequence gives after ';': 2 Shift, 3 Alt, 4 Shift-Alt, and the
// same again with Ctrl, which the editor does not tell apart.
int modifierFlags(int number) {
    const int bits = number - 1;
    return ((bits & 1) != 0 ? keys::shift : 0) | ((bits & 2) != 0 ? keys::alt : 0);
}

int tildeKey(int number) {
    switch (number) {
        case 1:
        case 7:
            return keys::home;
        case 4:
        case 8:
            return keys::end;
        case 2:
            return keys::insert;
        case 3:
            return keys::deleteKey;
        case 5:
            return keys::pageUp;
        case 6:
            return keys::pageDown;
        default:
            break;
    }
    static const int functionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int n = 0; n < 12; ++n) {
        if (functionNumbers[n] == number) {
            return keys::function(n + 1);
        }
    }
    return -1;
}

int finalKey(int final) {
    switch (final) {
        case 'A':
            return keys::up;
        case 'B':
            return keys::down;
        case 'C':
            return keys::right;
        case 'D':
            return keys::left;
        case 'H':
            return keys::home;
        case 'F':
            return keys::end;
        case 'Z':
            return keys::backTab;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return keys::function(final - 'P' + 1);
        default:
            return -1;
    }
}

// A key's escape sequence that the terminal description does not name (a terminal that says it
// is another, as in a multiplexer): Esc, then '[' or 'O', numbers split by ';', a final byte.
int unnamedSequence() {
    int numbers[2] = {0, 0};
    int which = 0;  // the number being read: 1 after ';'
    for (int i = 0; i < 16; ++i) {
        const int next = getch();
        if (next == ERR) {
            return -1;
        }
        if (next >= '0' && next <= '9') {
            numbers[which] = numbers[which] * 10 + (next - '0');
        } else if (next == ';') {
            which = 1;
        } else {
            const int modifiers = which == 1 ? modifierFlags(numbers[1]) : 0;
            const int key = next == '~' ? tildeKey(numbers[0]) : finalKey(next);
            return key < 0 ? -1 : key | modifiers;
        }
    }
    return -1;
}

}  // namespace

int TerminalScreen::readEditorKey(int timeoutMs) {
    timeout(timeoutMs);
    const int key = getch();
    if (key == ERR || key == KEY_RESIZE) {
        return -1;
    }
    if (key != escape) {
        return editorKeyOf(key);
    }
    // Esc alone, or Alt with the key that follows at once.
    timeout(0);
    const int next = getch();
    if (next == ERR) {
        return keys::escape;
    }
    if (next == '[' || next == 'O') {
        return unnamedSequence();
    }
    const int inner = editorKeyOf(next);
    return inner < 0 ? -1 : inner | keys::alt;
}
