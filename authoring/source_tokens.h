// Splitting tune source lines into tokens, and reading a line's tokens with errors that say what
// was expected at the place where it was missing.
#ifndef FMTUNE_AUTHORING_SOURCE_TOKENS_H
#define FMTUNE_AUTHORING_SOURCE_TOKENS_H

#include <optional>
#include <string>
#include <vector>

#include "authoring/source_parser.h"

namespace authoring {

enum class TokenKind { Word, String, Bar, Colon, Comma };

struct Token {
    TokenKind kind = TokenKind::Word;
    std::string text;  // a word as written, or a string's decoded bytes
    int column = 0;
};

// The first fault of a reading. A reader that meets a fault records it here and gives back
// false or no value; its caller returns at once, and so on up, so that nothing past the first
// fault is read and the fault is the one reported.
class FirstFault {
  public:
    // Always false, so that a reader can end with `return fault.record(...)`.
    [[nodiscard]] bool record(int line, int column, std::string message);
    bool found() const { return error_.refused(); }
    const Refusal& error() const { return error_; }

  private:
    Refusal error_;
};

// How a token is named in a message: "'word'", "a string", "'|'".
std::string describe(const Token& token);

// Words, quoted strings (escapes decoded) and the separators | : , up to a ';' comment, of a
// line without its line end. A control byte anywhere in the line is a fault.
[[nodiscard]] bool tokenize(const std::string& line, int lineNumber, std::vector<Token>& tokens,
                            FirstFault& fault);

// One source line's tokens, read left to right. The readers that can fail record the fault and
// give back false or nullptr.
class SourceLine {
  public:
    SourceLine(std::vector<Token> tokens, int number, int endColumn, FirstFault& fault)
        : tokens_(std::move(tokens)), number_(number), endColumn_(endColumn), fault_(fault) {}
    bool atEnd() const { return next_ >= tokens_.size(); }
    const Token* peek(size_t ahead = 0) const {
        return next_ + ahead < tokens_.size() ? &tokens_[next_ + ahead] : nullptr;
    }
    int number() const { return number_; }
    int column() const { return atEnd() ? endColumn_ : tokens_[next_].column; }
    // A fault on this line, at `column`.
    [[nodiscard]] bool failAt(int column, std::string message) const {
        return fault_.record(number_, column, std::move(message));
    }
    // "expected ..., got ..." at the next token.
    [[nodiscard]] bool fail(const std::string& expected) const {
        std::string message = "expected " + expected;
        message += atEnd() ? ", got the end of the line" : ", got " + describe(tokens_[next_]);
        return failAt(column(), std::move(message));
    }
    // The next token, which the caller has seen to be there.
    const Token& next() { return tokens_[next_++]; }
    [[nodiscard]] const Token* word(const std::string& expected) {
        if (atEnd() || tokens_[next_].kind != TokenKind::Word) {
            (void)fail(expected);
            return nullptr;
        }
        return &tokens_[next_++];
    }
    [[nodiscard]] bool expectEnd() const { return atEnd() || fail("the end of the line"); }

  private:
    std::vector<Token> tokens_;
    size_t next_ = 0;
    int number_;
    int endColumn_;
    FirstFault& fault_;
};

}  // namespace authoring

#endif
