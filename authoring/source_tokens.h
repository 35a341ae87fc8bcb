// Splitting tune source lines into tokens, and reading a line's tokens with errors that say what
// was expected at the place where it was missing.
#ifndef FMTUNE_AUTHORING_SOURCE_TOKENS_H
#define FMTUNE_AUTHORING_SOURCE_TOKENS_H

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

// Thrown at the first fault; the parser turns it into its result.
struct SourceFailure {
    SourceError error;
};

[[noreturn]] void failAt(int line, int column, const std::string& message);

// How a token is named in a message: "'word'", "a string", "'|'".
std::string describe(const Token& token);

// Words, quoted strings (escapes decoded) and the separators | : , up to a ';' comment.
std::vector<Token> tokenize(const std::string& line, int lineNumber);

// One source line's tokens, read left to right.
class SourceLine {
  public:
    SourceLine(std::vector<Token> tokens, int number, int endColumn)
        : tokens_(std::move(tokens)), number_(number), endColumn_(endColumn) {}
    bool atEnd() const { return next_ >= tokens_.size(); }
    const Token* peek(size_t ahead = 0) const {
        return next_ + ahead < tokens_.size() ? &tokens_[next_ + ahead] : nullptr;
    }
    int number() const { return number_; }
    int column() const { return atEnd() ? endColumn_ : tokens_[next_].column; }
    [[noreturn]] void fail(const std::string& expected) const {
        std::string message = "expected " + expected;
        message += atEnd() ? ", got the end of the line" : ", got " + describe(tokens_[next_]);
        failAt(number_, column(), message);
    }
    const Token& take(const std::string& expected) {
        if (atEnd())
            fail(expected);
        return tokens_[next_++];
    }
    const Token& word(const std::string& expected) {
        if (atEnd() || tokens_[next_].kind != TokenKind::Word)
            fail(expected);
        return tokens_[next_++];
    }
    void expectEnd() const {
        if (!atEnd())
            fail("the end of the line");
    }

  private:
    std::vector<Token> tokens_;
    size_t next_ = 0;
    int number_;
    int endColumn_;
};

}  // namespace authoring

#endif
