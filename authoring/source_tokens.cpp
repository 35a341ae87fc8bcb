#include "authoring/source_tokens.h"

#include "authoring/source_echo.h"
#include "authoring/source_syntax.h"

namespace authoring {

using syntax::commentMark;
using syntax::hex2;
using syntax::hexDigit;

namespace {

bool isControlByte(char c) {
    const auto byte = static_cast<uint8_t>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
}

}  // namespace

bool FirstFault::record(int line, int column, std::string message) {
    // Callers stop at the first fault, so a second one is a reader that went on; the first one
    // is still the one to report.
    if (!error_)
        error_ = Refusal::atPlace(line, column, std::move(message));
    return false;
}

std::string describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Word:
            return echoWord(token.text);
        case TokenKind::String:
            return "a string";
        case TokenKind::Bar:
            return "'|'";
        case TokenKind::Colon:
            return "':'";
        case TokenKind::Comma:
            return "','";
    }
    return "";
}

bool tokenize(const std::string& line, int lineNumber, std::vector<Token>& tokens,
              FirstFault& fault) {
    tokens.clear();
    // Source is text. A control byte in it is a slip, or a file that is not source at all, and
    // it would steer the terminal that shows the line or split the line an editor shows; so it
    // is a fault wherever it stands, in strings and comments too. A string spells any byte as
    // \xHH, and tabs are spaces.
    for (size_t at = 0; at < line.size(); ++at) {
        if (isControlByte(line[at])) {
            return fault.record(lineNumber, static_cast<int>(at) + 1,
                                "expected text, got the control byte \\x" +
                                    hex2(static_cast<uint8_t>(line[at])) +
                                    " (a string spells any byte as \\xHH)");
        }
    }
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const int column = static_cast<int>(i) + 1;
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == commentMark) {
            break;
        } else if (c == '|' || c == ':' || c == ',') {
            tokens.push_back({c == '|'   ? TokenKind::Bar
                              : c == ':' ? TokenKind::Colon
                                         : TokenKind::Comma,
                              std::string(1, c), column});
            ++i;
        } else if (c == '"') {
            Token token{TokenKind::String, "", column};
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    return fault.record(lineNumber, column,
                                        "expected a closing '\"' for this string");
                }
                const char s = line[i];
                if (s == '"') {
                    ++i;
                    break;
                }
                if (s != '\\') {
                    token.text += s;
                    ++i;
                    continue;
                }
                const int escapeColumn = static_cast<int>(i) + 1;
                if (i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    token.text += line[i + 1];
                    i += 2;
                } else if (i + 3 < line.size() && line[i + 1] == 'x' &&
                           hexDigit(line[i + 2]) >= 0 && hexDigit(line[i + 3]) >= 0) {
                    token.text +=
                        static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
                    i += 4;
                } else {
                    return fault.record(lineNumber, escapeColumn,
                                        "expected an escape \\\", \\\\ or \\xHH in a string");
                }
            }
            tokens.push_back(token);
        } else {
            Token token{TokenKind::Word, "", column};
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != commentMark &&
                   line[i] != '|' && line[i] != ':' && line[i] != ',' && line[i] != '"') {
                token.text += line[i++];
            }
            tokens.push_back(token);
        }
    }
    return true;
}

}  // namespace authoring
