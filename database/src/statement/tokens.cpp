/*
 * Cuts a statement into tokens in one forward pass. tokenize runs a Scanner, whose position at_
 * always stands at the first character not yet consumed when next begins. The first character
 * selects the reader, and the order of those tests matters, since digits can begin both a number
 * and a name. Tokens copy their text, so they may outlive the statement, and keep byte offsets
 * into it. Error messages count bytes from 1.
 */
#include "statement/tokens.h"

#include <cctype>

#include "database/error.h"

namespace database::statement {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as name characters, which keeps UTF-8 names in one piece. The cast
// matters: isalnum is undefined for a negative char.
bool isNameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) || c == '_';
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<Token> all() {
        std::vector<Token> tokens;
        while (true) {
            while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
            if (at_ == text_.size()) break;
            tokens.push_back(next());
        }
        // The End token has both offsets at the length of the statement, one past its last byte.
        tokens.push_back({TokenKind::End, {}, text_.size(), text_.size()});
        return tokens;
    }

  private:
    // Expects at_ on a character that is not blank; all() skips blanks and stops at the end before
    // it calls this.
    Token next() {
        const std::size_t begin = at_;
        const char c = text_[at_];
        if (c == '[') return closed(TokenKind::Bracketed, ']', "a [bracketed name]");
        if (c == '#') return closed(TokenKind::Date, '#', "a #date#");
        if (c == '\'' || c == '"') return quoted(c);
        if (isDigit(c) || (c == '.' && at_ + 1 < text_.size() && isDigit(text_[at_ + 1]))) {
            // Digits followed directly by a name character are no number: "2024data" falls through
            // and is read as one Word. at_ has not moved until the number is accepted, so the Word
            // starts at its first digit.
            if (const std::size_t end = numberEnd();
                end == text_.size() || !isNameCharacter(text_[end])) {
                at_ = end;
                return {TokenKind::Number, std::string(text_.substr(begin, end - begin)), begin,
                        end};
            }
        }
        if (isNameCharacter(c)) {
            while (at_ < text_.size() && isNameCharacter(text_[at_])) ++at_;
            return {TokenKind::Word, std::string(text_.substr(begin, at_ - begin)), begin, at_};
        }
        // The longer symbols come first; otherwise "<=" would be read as "<" and then "=".
        for (const std::string_view symbol :
             {"<>", "<=", ">=", "=", "<", ">", "(", ")", ",", "*", "-"}) {
            if (text_.substr(at_).starts_with(symbol)) {
                at_ += symbol.size();
                return {TokenKind::Symbol, std::string(symbol), begin, at_};
            }
        }
        throw Error("unexpected \"" + std::string(1, c) + "\" at character " +
                    std::to_string(begin + 1));
    }

    // Only looks ahead and leaves at_ alone. A sign in front is not part of the number, as "-" is
    // a Symbol of its own.
    std::size_t numberEnd() const {
        std::size_t end = at_;
        while (end < text_.size() && isDigit(text_[end])) ++end;
        if (end < text_.size() && text_[end] == '.') {
            ++end;
            while (end < text_.size() && isDigit(text_[end])) ++end;
        }
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            std::size_t exponent = end + 1;
            if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
                ++exponent;
            }
            // The e belongs to the number only if a digit follows, after an optional sign. In "1e"
            // the number ends before the e, a name character, so next reads the whole as a Word.
            if (exponent < text_.size() && isDigit(text_[exponent])) {
                end = exponent;
                while (end < text_.size() && isDigit(text_[end])) ++end;
            }
        }
        return end;
    }

    // The first closing character ends the token, as there is no way to escape it. The text leaves
    // out the delimiters, but begin and end include them.
    Token closed(TokenKind kind, char close, const char* what) {
        const std::size_t begin = at_;
        const std::size_t end = text_.find(close, at_ + 1);
        if (end == std::string_view::npos || end == at_ + 1) {
            throw Error(std::string(what) + " at character " + std::to_string(begin + 1) +
                        " is empty or not closed");
        }
        at_ = end + 1;
        return {kind, std::string(text_.substr(begin + 1, end - begin - 1)), begin, at_};
    }

    // A quote inside is written twice.
    Token quoted(char quote) {
        const std::size_t begin = at_++;
        std::string text;
        while (true) {
            if (at_ >= text_.size()) {
                throw Error("the text at character " + std::to_string(begin + 1) +
                            " has no closing quote");
            }
            if (text_[at_] == quote) {
                // Two quotes in a row stand for one, so 'it''s' gives it's. The other kind of
                // quote is ordinary text, and '' alone gives an empty Text token.
                if (at_ + 1 < text_.size() && text_[at_ + 1] == quote) {
                    text += quote;
                    at_ += 2;
                    continue;
                }
                ++at_;
                return {TokenKind::Text, text, begin, at_};
            }
            text += text_[at_++];
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view statement) {
    return Scanner(statement).all();
}

// Only Word tokens qualify, so a bracketed [select] is never taken for the keyword.
bool isKeyword(const Token& token, std::string_view keyword) {
    if (token.kind != TokenKind::Word || token.text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
    }
    return true;
}

}  // namespace database::statement
