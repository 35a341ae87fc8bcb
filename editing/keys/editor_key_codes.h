// Keys as the hosts hand them to the editor: a character as itself (Ctrl with a letter as 1..26,
// as terminals send it), other keys by these codes, Shift and Alt as flags added to a key. The
// first three are the play view's own codes (host/common/key_map.h), so that a key reaches the
// play keys unchanged.
#ifndef FMTUNE_EDITING_KEYS_EDITOR_KEY_CODES_H
#define FMTUNE_EDITING_KEYS_EDITOR_KEY_CODES_H

namespace editing::keys {

constexpr int left = 0x1000;
constexpr int right = 0x1001;
constexpr int escape = 0x1002;
constexpr int up = 0x1003;
constexpr int down = 0x1004;
constexpr int pageUp = 0x1005;
constexpr int pageDown = 0x1006;
constexpr int home = 0x1007;
constexpr int end = 0x1008;
constexpr int insert = 0x1009;
constexpr int deleteKey = 0x100A;
constexpr int backspace = 0x100B;
constexpr int backTab = 0x100C;
constexpr int f1 = 0x1011;  // f1 + n - 1 for Fn, up to F12
constexpr int tab = '\t';
constexpr int enter = '\n';

constexpr int shift = 0x20000;
constexpr int alt = 0x10000;
constexpr int modifiers = shift | alt;

constexpr int ctrl(char letter) {
    return letter & 0x1F;
}
constexpr int function(int n) {
    return f1 + n - 1;
}

}  // namespace editing::keys

#endif
