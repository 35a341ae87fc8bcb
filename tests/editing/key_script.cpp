/*
 * Turns key scripts into the integer codes that the editor's key handler takes. A script is first
 * split into tokens, bracketed names whole and other words character by character, and each token
 * is then mapped to one code. Script files are read as raw text and go through the same two steps
 * when a test passes them to editorKeys.
 */
#include "tests/editing/key_script.h"

#include <fstream>
#include <map>
#include <sstream>

#include "editing/keys/editor_key_codes.h"

namespace keys = editing::keys;

std::vector<std::string> keyTokens(const std::string& script) {
    std::vector<std::string> tokens;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        // Only a '#' in the first column makes a comment. Anywhere else it is typed like any other
        // character.
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // The size check keeps "<>" from counting as a name, so it is typed as two characters.
            // The brackets must enclose the whole word: "40" gives two tokens, and "z<up>" is
            // typed out letter by letter.
            if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
                tokens.push_back(word);
            } else {
                for (char c : word) {
                    tokens.push_back(std::string(1, c));
                }
            }
        }
    }
    return tokens;
}

namespace {

// Looks up a name without its brackets. Modifier prefixes are taken off before the table is
// searched, and a name that matches nothing gives -1.
int namedKey(const std::string& name) {
    static const std::map<std::string, int> named = {{"up", keys::up},
                                                     {"down", keys::down},
                                                     {"left", keys::left},
                                                     {"right", keys::right},
                                                     {"pgup", keys::pageUp},
                                                     {"pgdn", keys::pageDown},
                                                     {"home", keys::home},
                                                     {"end", keys::end},
                                                     {"ins", keys::insert},
                                                     {"del", keys::deleteKey},
                                                     {"bs", keys::backspace},
                                                     {"tab", keys::tab},
                                                     {"btab", keys::backTab},
                                                     {"enter", keys::enter},
                                                     {"esc", keys::escape},
                                                     {"space", ' '},
                                                     {"lt", '<'},
                                                     {"gt", '>'}};
    if (name.size() == 3 && name[0] == 'C' && name[1] == '-') {
        return keys::ctrl(name[2]);
    }
    if (name.size() > 2 && (name[0] == 'S' || name[0] == 'A') && name[1] == '-') {
        const int key = namedKey(name.substr(2));
        // A name from the table wins; failing that, a single character after the prefix stands for
        // itself. "S-down" is the code of down with the shift bit, while "A-1" finds no key named
        // "1" and becomes the character '1' with the alt bit. The -1 must be caught before the
        // modifier is or-ed in.
        const int plain = key < 0 && name.size() == 3 ? name[2] : key;
        return plain < 0 ? -1 : plain | (name[0] == 'S' ? keys::shift : keys::alt);
    }
    if (name.size() >= 2 && name[0] == 'F') {
        return keys::function(std::stoi(name.substr(1)));
    }
    const auto found = named.find(name);
    return found != named.end() ? found->second : -1;
}

}  // namespace

std::vector<int> editorKeys(const std::string& script) {
    std::vector<int> codes;
    for (const std::string& token : keyTokens(script)) {
        // keyTokens yields either one character or a bracketed name of at least three, so cutting
        // off both ends is valid here. The cast keeps bytes above 0x7F positive; as negative
        // values they would look like unknown names.
        codes.push_back(token.size() == 1 ? static_cast<unsigned char>(token[0])
                                          : namedKey(token.substr(1, token.size() - 2)));
    }
    return codes;
}

std::string keyScriptFile(const std::string& name) {
    // Comments and line ends stay in the returned text, since keyTokens drops them. A file that
    // can't be opened gives an empty script.
    std::ifstream in(std::string(FMTUNE_KEY_SCRIPTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
