#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The words, names, literals and symbols of a Jet SQL statement.
namespace database::statement {

enum class TokenKind {
    Word,       // letters, digits, '_' and non-ASCII characters: a keyword or a plain name
    Bracketed,  // [a name], without its brackets
    Number,     // 12, 12.5, 1e3
    Text,       // 'text' or "text", doubled quotes undone
    Date,       // #2024-02-01#, without the hashes
    Symbol,     // = <> < <= > >= ( ) , * -
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::size_t begin = 0;  // where it stands in the statement
    std::size_t end = 0;
};

// Ends with one End token. An Error for a character no token starts with, or an unclosed
// quote, bracket or date.
std::vector<Token> tokenize(std::string_view statement);

// A Word token equal to `keyword` (lower case) regardless of letter case.
bool isKeyword(const Token& token, std::string_view keyword);

}  // namespace database::statement
