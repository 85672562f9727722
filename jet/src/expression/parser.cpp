#include <cmath>

#include "expression/node.h"
#include "jet/database.h"
#include "jet/value_text.h"

namespace jet::expression {
namespace {

char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string upperText(std::u16string text) {
    for (char16_t& c : text) c = upper(c);
    return text;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isWordChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || isDigit(c) || c == u'_' ||
           c > 0x7F;
}

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
double serialDay(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;  // since 1970-01-01
    return static_cast<double>(days + 25569);
}

struct Token {
    enum class Kind { End, Number, Text, Date, Field, Word, Symbol };
    Kind kind = Kind::End;
    std::u16string text;  // words upper-cased; field names as written
    double number = 0;
};

class Parser {
  public:
    Parser(const std::u16string& text, Purpose purpose) : text_(text), purpose_(purpose) {
        advance();
    }

    Tree parseAll() {
        auto root = parseXor();
        if (token_.kind != Token::Kind::End) fail("unexpected " + describe(token_));
        return root;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        if (purpose_ == Purpose::Evaluate) {
            throw Error("the rule " + toUtf8(text_) + " is not one this program can evaluate (" +
                        what + ")");
        }
        throw Error("the expression " + toUtf8(text_) + " is not one this program can read (" +
                    what + ")");
    }

    static std::string describe(const Token& token) {
        return token.kind == Token::Kind::End ? std::string("end")
                                              : "\"" + toUtf8(token.text) + "\"";
    }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t' ||
                                       text_[pos_] == u'\r' || text_[pos_] == u'\n')) {
            ++pos_;
        }
    }

    void advance() {
        skipSpace();
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        const char16_t c = text_[pos_];
        if (isDigit(c) || (c == u'.' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
            lexNumber();
        } else if (c == u'"' || c == u'\'') {
            lexText(c);
        } else if (c == u'#') {
            lexDate();
        } else if (c == u'[') {
            const std::size_t end = text_.find(u']', pos_);
            if (end == std::u16string::npos) fail("a [field] name is not closed");
            token_ = {Token::Kind::Field, text_.substr(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
        } else if (isWordChar(c)) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && isWordChar(text_[pos_])) ++pos_;
            token_ = {Token::Kind::Word, upperText(text_.substr(start, pos_ - start))};
            original_ = text_.substr(start, pos_ - start);
        } else {
            static const std::u16string kTwo[] = {u"<>", u"<=", u">="};
            for (const auto& two : kTwo) {
                if (text_.compare(pos_, 2, two) == 0) {
                    token_ = {Token::Kind::Symbol, two};
                    pos_ += 2;
                    return;
                }
            }
            if (std::u16string(u"=<>+-*/\\^&(),").find(c) == std::u16string::npos) {
                fail("unknown character " + toUtf8(std::u16string(1, c)));
            }
            token_ = {Token::Kind::Symbol, std::u16string(1, c)};
            ++pos_;
        }
    }

    void lexNumber() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == u'.')) ++pos_;
        if (pos_ < text_.size() && upper(text_[pos_]) == u'E') {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == u'+' || text_[pos_] == u'-')) ++pos_;
            while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
        }
        const std::string digits = toUtf8(text_.substr(start, pos_ - start));
        try {
            std::size_t used = 0;
            token_ = {Token::Kind::Number, text_.substr(start, pos_ - start),
                      std::stod(digits, &used)};
            if (used != digits.size()) fail("a number " + digits);
        } catch (const std::logic_error&) {
            fail("a number " + digits);
        }
    }

    void lexText(char16_t quote) {
        std::u16string value;
        for (++pos_;; ++pos_) {
            if (pos_ >= text_.size()) fail("a text is not closed");
            if (text_[pos_] == quote) {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
                    value.push_back(quote);
                    ++pos_;
                    continue;
                }
                ++pos_;
                break;
            }
            value.push_back(text_[pos_]);
        }
        token_ = {Token::Kind::Text, value};
    }

    // #yyyy-mm-dd#, #m/d/yyyy#, either with an optional time hh:mm[:ss].
    void lexDate() {
        const std::size_t end = text_.find(u'#', pos_ + 1);
        if (end == std::u16string::npos) fail("a #date# is not closed");
        const std::string body = toUtf8(text_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        int a = 0, b = 0, c = 0, hours = 0, minutes = 0, seconds = 0;
        char sep1 = 0, sep2 = 0;
        int consumed = 0;
        if (std::sscanf(body.c_str(), "%d%c%d%c%d%n", &a, &sep1, &b, &sep2, &c, &consumed) < 5 ||
            sep1 != sep2 || (sep1 != '-' && sep1 != '/')) {
            fail("a date #" + body + "#");
        }
        const std::string rest = body.substr(static_cast<std::size_t>(consumed));
        if (rest.find_first_not_of(' ') != std::string::npos &&
            std::sscanf(rest.c_str(), " %d:%d:%d", &hours, &minutes, &seconds) < 2) {
            fail("a date #" + body + "#");
        }
        const bool isoOrder = sep1 == '-';
        const int year = isoOrder ? a : c, month = isoOrder ? b : a, day = isoOrder ? c : b;
        if (month < 1 || month > 12 || day < 1 || day > 31) fail("a date #" + body + "#");
        const double time = (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
        token_ = {Token::Kind::Date, fromUtf8(body), serialDay(year, month, day) + time};
    }

    bool isWord(const char16_t* word) const {
        return token_.kind == Token::Kind::Word && token_.text == word;
    }
    bool isSymbol(const char16_t* symbol) const {
        return token_.kind == Token::Kind::Symbol && token_.text == symbol;
    }
    void expectSymbol(const char16_t* symbol) {
        if (!isSymbol(symbol)) fail("expected " + toUtf8(symbol) + ", found " + describe(token_));
        advance();
    }

    static std::shared_ptr<Node> make(Node::Kind kind, std::u16string op, std::vector<Tree> args) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->op = std::move(op);
        node->args = std::move(args);
        return node;
    }
    static Tree binary(std::u16string op, Tree left, Tree right) {
        std::vector<Tree> args;
        args.push_back(std::move(left));
        args.push_back(std::move(right));
        return make(Node::Kind::Binary, std::move(op), std::move(args));
    }

    Tree parseXor() {
        auto left = parseOr();
        while (isWord(u"XOR")) {
            advance();
            left = binary(u"XOR", std::move(left), parseOr());
        }
        return left;
    }
    Tree parseOr() {
        auto left = parseAnd();
        while (isWord(u"OR")) {
            advance();
            left = binary(u"OR", std::move(left), parseAnd());
        }
        return left;
    }
    Tree parseAnd() {
        auto left = parseNot();
        while (isWord(u"AND")) {
            advance();
            left = binary(u"AND", std::move(left), parseNot());
        }
        return left;
    }
    Tree parseNot() {
        if (!isWord(u"NOT")) return parseComparison();
        advance();
        std::vector<Tree> args;
        args.push_back(parseNot());
        return make(Node::Kind::Unary, u"NOT", std::move(args));
    }

    bool atComparison() const {
        return isSymbol(u"=") || isSymbol(u"<>") || isSymbol(u"<") || isSymbol(u">") ||
               isSymbol(u"<=") || isSymbol(u">=") || isWord(u"LIKE") || isWord(u"BETWEEN") ||
               isWord(u"IN") || isWord(u"IS");
    }

    // A comparison whose left operand is left out compares the column's own value.
    Tree parseComparison() {
        Tree left;
        if (atComparison()) {
            auto self = std::make_shared<Node>();
            self->kind = Node::Kind::Self;
            left = self;
        } else {
            left = parseConcat();
        }
        while (atComparison() || isWord(u"NOT")) {
            bool negated = false;
            if (isWord(u"NOT")) {
                advance();
                negated = true;
                if (!isWord(u"LIKE") && !isWord(u"BETWEEN") && !isWord(u"IN")) {
                    fail("Not where Like, Between or In should follow");
                }
            }
            if (isWord(u"IS")) {
                advance();
                bool isNot = false;
                if (isWord(u"NOT")) {
                    advance();
                    isNot = true;
                }
                if (!isWord(u"NULL")) fail("Is without Null");
                advance();
                std::vector<Tree> args;
                args.push_back(std::move(left));
                auto test = make(Node::Kind::IsNull, {}, std::move(args));
                test->negated = isNot;
                left = test;
                continue;
            }
            std::vector<Tree> args;
            args.push_back(std::move(left));
            std::shared_ptr<Node> test;
            if (isWord(u"LIKE")) {
                advance();
                args.push_back(parseConcat());
                test = make(Node::Kind::Like, {}, std::move(args));
            } else if (isWord(u"BETWEEN")) {
                advance();
                args.push_back(parseConcat());
                if (!isWord(u"AND")) fail("Between without And");
                advance();
                args.push_back(parseConcat());
                test = make(Node::Kind::Between, {}, std::move(args));
            } else if (isWord(u"IN")) {
                advance();
                expectSymbol(u"(");
                args.push_back(parseXor());
                while (isSymbol(u",")) {
                    advance();
                    args.push_back(parseXor());
                }
                expectSymbol(u")");
                test = make(Node::Kind::In, {}, std::move(args));
            } else {
                const std::u16string op = token_.text;
                advance();
                args.push_back(parseConcat());
                test = make(Node::Kind::Binary, op, std::move(args));
            }
            test->negated = negated;
            left = test;
        }
        return left;
    }

    Tree parseConcat() {
        auto left = parseAdditive();
        while (isSymbol(u"&")) {
            advance();
            left = binary(u"&", std::move(left), parseAdditive());
        }
        return left;
    }
    Tree parseAdditive() {
        auto left = parseMod();
        while (isSymbol(u"+") || isSymbol(u"-")) {
            const std::u16string op = token_.text;
            advance();
            left = binary(op, std::move(left), parseMod());
        }
        return left;
    }
    Tree parseMod() {
        auto left = parseIntegerDivision();
        while (isWord(u"MOD")) {
            advance();
            left = binary(u"MOD", std::move(left), parseIntegerDivision());
        }
        return left;
    }
    Tree parseIntegerDivision() {
        auto left = parseMultiplicative();
        while (isSymbol(u"\\")) {
            advance();
            left = binary(u"\\", std::move(left), parseMultiplicative());
        }
        return left;
    }
    Tree parseMultiplicative() {
        auto left = parseUnary();
        while (isSymbol(u"*") || isSymbol(u"/")) {
            const std::u16string op = token_.text;
            advance();
            left = binary(op, std::move(left), parseUnary());
        }
        return left;
    }
    Tree parseUnary() {
        if (isSymbol(u"-") || isSymbol(u"+")) {
            const std::u16string op = token_.text;
            advance();
            std::vector<Tree> args;
            args.push_back(parseUnary());
            return make(Node::Kind::Unary, op, std::move(args));
        }
        auto base = parsePrimary();
        if (isSymbol(u"^")) {
            advance();
            return binary(u"^", std::move(base), parseUnary());
        }
        return base;
    }

    Tree literal(Scalar value) {
        auto node = std::make_shared<Node>();
        node->value = std::move(value);
        advance();
        return node;
    }

    Tree parsePrimary() {
        switch (token_.kind) {
            case Token::Kind::Number:
            case Token::Kind::Date:
                return literal(Scalar::of(token_.number));
            case Token::Kind::Text:
                return literal(Scalar::of(token_.text));
            case Token::Kind::Field: {
                auto node = std::make_shared<Node>();
                node->kind = Node::Kind::Field;
                node->name = token_.text;
                advance();
                return node;
            }
            case Token::Kind::Symbol:
                if (isSymbol(u"(")) {
                    advance();
                    auto inner = parseXor();
                    expectSymbol(u")");
                    return inner;
                }
                fail("unexpected " + describe(token_));
            case Token::Kind::Word:
                return parseWord();
            case Token::Kind::End:
                break;
        }
        fail("the rule ends where a value should follow");
    }

    Tree parseWord() {
        if (isWord(u"NULL")) return literal(Scalar::null());
        if (isWord(u"TRUE")) return literal(Scalar::of(-1.0));
        if (isWord(u"FALSE")) return literal(Scalar::of(0.0));
        const std::u16string word = token_.text;
        const std::u16string original = original_;
        advance();
        if (!isSymbol(u"(")) {
            if (word == u"DATE" || word == u"NOW") return function(original, {});
            // A bare name is a field, as in Access.
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Field;
            node->name = original;
            return node;
        }
        advance();
        std::vector<Tree> args;
        if (!isSymbol(u")")) {
            args.push_back(parseXor());
            while (isSymbol(u",")) {
                advance();
                args.push_back(parseXor());
            }
        }
        expectSymbol(u")");
        if (purpose_ == Purpose::FindFields) {
            // Only the fields it names matter: any function is taken.
            auto made = std::make_shared<Node>();
            made->kind = Node::Kind::Call;
            made->name = word;
            made->args = std::move(args);
            return made;
        }
        return function(original, std::move(args));
    }

    // The node of a known function with a right number of arguments.
    Tree function(const std::u16string& name, std::vector<Tree> args) {
        try {
            return call(name, std::move(args));
        } catch (const Error& e) {
            fail(e.what());
        }
    }

    const std::u16string& text_;
    const Purpose purpose_;
    std::size_t pos_ = 0;
    Token token_;
    std::u16string original_;  // the last word as written
};

}  // namespace

Tree parse(const std::u16string& text, Purpose purpose) {
    return Parser(text, purpose).parseAll();
}

}  // namespace jet::expression
