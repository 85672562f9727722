/*
 * Parses the one supported statement form and turns its condition into a filter over records.
 * parseSelectStatement() runs a recursive-descent parser over the tokens, in which each precedence
 * level calls the next tighter one and builds an expression tree. Column names met in the
 * condition are collected beside the tree, since no table is known yet. bind() later looks those
 * names up among a table's columns and yields a filter, whose accepts() evaluates the tree for one
 * record. Syntax errors carry a character position, and the outermost function adds the statement
 * itself.
 */
#include "database/select_statement.h"

#include <cstdlib>

#include "database/error.h"
#include "database/name_suggestions.h"
#include "jet/expression.h"
#include "jet/value_text.h"
#include "statement/tokens.h"

namespace database {
namespace {

namespace expression = jet::expression;
using expression::Tree;
using statement::isKeyword;
using statement::Token;
using statement::TokenKind;

// Words that end a plain table name or cannot be a plain column name.
bool isReserved(const Token& token) {
    for (const char* word : {"select", "from", "where", "order", "by", "asc", "desc", "and", "or",
                             "not", "like", "in", "between", "is", "null", "true", "false"}) {
        if (isKeyword(token, word)) return true;
    }
    return false;
}

// The condition's column names, each with its place in the table's records.
using ColumnPlaces = std::vector<std::pair<std::u16string, std::size_t>>;

// A filter over one table: the condition's tree, evaluated by the engine, its column names
// found in the table.
class BoundFilter : public RecordFilter {
  public:
    BoundFilter(Tree tree, ColumnPlaces columns)
        : tree_(std::move(tree)), columns_(std::move(columns)) {}
    bool accepts(const std::vector<jet::Value>& record) const override {
        expression::Record values;
        // The engine asks for fields by the name stored in the tree. bind() stored the same
        // spelling beside the place, so an exact comparison is enough here, although the table
        // lookup ignores ASCII case.
        values.field = [this, &record](const std::u16string& name) {
            for (const auto& [column, place] : columns_) {
                if (column == name) return expression::scalarOf(record[place]);
            }
            return expression::Scalar::null();  // bind found every name the tree holds
        };
        try {
            return expression::holds(expression::evaluate(tree_, values));
        } catch (const jet::Error& error) {
            throw Error(std::string("the condition: ") + error.what());
        }
    }

  private:
    Tree tree_;
    ColumnPlaces columns_;
};

// A condition not yet tied to a table. Its names are checked when bind() meets the actual columns,
// so parsing succeeds even for columns that do not exist.
class ParsedCondition : public RecordCondition {
  public:
    ParsedCondition(Tree tree, std::vector<std::string> names)
        : tree_(std::move(tree)), names_(std::move(names)) {}
    std::unique_ptr<RecordFilter> bind(const std::vector<jet::Column>& columns) const override {
        std::vector<std::string> columnNames;
        for (const jet::Column& column : columns) columnNames.push_back(column.name);
        ColumnPlaces places;
        for (const std::string& name : names_) {
            const std::optional<std::size_t> found = findName(name, columnNames);
            if (!found) {
                throw Error("the condition names no column of the table: \"" + name + "\"" +
                            nameSuggestion(name, columnNames, "columns"));
            }
            // Kept under the statement's spelling, not the table's. "Code" and "code" in one
            // condition give two entries with the same place, and each field in the tree finds its
            // own.
            places.emplace_back(jet::fromUtf8(name), *found);
        }
        // The tree is passed on without being moved out, so one condition can be bound again.
        return std::make_unique<BoundFilter>(tree_, std::move(places));
    }

  private:
    Tree tree_;
    std::vector<std::string> names_;
};

// Jet's #month/day/year# dates, and the ISO form the rest of the program writes.
double daysOfDate(const std::string& text) {
    std::string iso = text;
    int month = 0, day = 0, year = 0;
    char rest[2] = {};
    // "3/5/2004 10:30" yields month 3, day 5 and year 2004, and becomes "2004-03-05 10:30". An ISO
    // date stops matching at its first hyphen, gives one number and goes on unchanged.
    if (std::sscanf(text.c_str(), "%d/%d/%d%1s", &month, &day, &year, rest) >= 3) {
        const std::size_t time = text.find(' ');
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        iso = date + (time == std::string::npos ? "" : text.substr(time));
    }
    jet::Column column;
    column.type = jet::ColumnType::DateTime;
    try {
        // The engine's own parser checks the date, so a literal and a typed field value follow the
        // same rules. The result is the date as a number of days.
        return std::get<jet::DateTime>(jet::parseValueText(column, iso)).days;
    } catch (const jet::Error&) {
        throw Error("#" + text + "# is no date");
    }
}

// Walks the tokens once, with at_ as the next one to read. The methods that test for a word or
// symbol advance on a match alone, which lets callers try one alternative after another. text_ is
// a view, so the statement must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text), tokens_(statement::tokenize(text)) {}

    SelectStatement statement() {
        SelectStatement result;
        expectKeyword("select");
        expectSymbol("*");
        expectKeyword("from");
        result.table = tableName();
        if (keyword("where")) {
            Tree tree = orExpression();
            // The names move out after orExpression() has filled them. Sort columns parsed below
            // are not added to names_; they travel in orderBy.
            result.where = std::make_shared<ParsedCondition>(std::move(tree), std::move(names_));
        }
        if (keyword("order")) {
            expectKeyword("by");
            do {
                SortKey key{columnName()};
                if (keyword("desc")) {
                    key.descending = true;
                } else {
                    // "asc" is the default, so the word is consumed if present and its absence is
                    // no error.
                    keyword("asc");
                }
                result.orderBy.push_back(key);
            } while (symbol(","));
        }
        // Without this check, words left over after a valid beginning would be silently ignored.
        if (peek().kind != TokenKind::End) fail("the end of the statement");
        return result;
    }

  private:
    // There is no bounds check: the End token closes the list, and no method steps past it.
    const Token& peek() const { return tokens_[at_]; }
    bool keyword(std::string_view word) {
        if (!isKeyword(peek(), word)) return false;
        ++at_;
        return true;
    }
    bool symbol(std::string_view text) {
        if (peek().kind != TokenKind::Symbol || peek().text != text) return false;
        ++at_;
        return true;
    }
    void expectKeyword(std::string_view word) {
        if (!keyword(word)) fail("\"" + std::string(word) + "\"");
    }
    void expectSymbol(std::string_view text) {
        if (!symbol(text)) fail("\"" + std::string(text) + "\"");
    }
    [[noreturn]] void fail(const std::string& expected) const {
        const Token& token = peek();
        const std::string found =
            token.kind == TokenKind::End
                ? "the end"
                : "\"" + std::string(text_.substr(token.begin, token.end - token.begin)) + "\"";
        // Token offsets start at 0 and the message counts from 1. For "select x from t" the offset
        // of x is 7, so it reads: expected "*" at character 8, found "x".
        throw Error("expected " + expected + " at character " + std::to_string(token.begin + 1) +
                    ", found " + found);
    }

    // [name], or plain words up to "where", "order" or the end: "drug list" as typed.
    std::string tableName() {
        if (peek().kind == TokenKind::Bracketed) return tokens_[at_++].text;
        const std::size_t first = at_;
        while (peek().kind == TokenKind::Word && !isReserved(peek())) ++at_;
        if (at_ == first) fail("a table name");
        // Cut from the statement's text rather than joined from tokens, so the spacing between the
        // words of a name stays as typed.
        return std::string(
            text_.substr(tokens_[first].begin, tokens_[at_ - 1].end - tokens_[first].begin));
    }

    std::string columnName() {
        const Token& token = peek();
        if (token.kind == TokenKind::Bracketed ||
            (token.kind == TokenKind::Word && !isReserved(token))) {
            ++at_;
            return token.text;
        }
        fail("a column name");
    }

    // The loosest level. "a or b and c" becomes a or (b and c), because andExpression() takes "b
    // and c" before this loop sees another "or". Repeated operators group from the left.
    Tree orExpression() {
        Tree left = andExpression();
        while (keyword("or")) left = expression::logicalOr(std::move(left), andExpression());
        return left;
    }
    Tree andExpression() {
        Tree left = notExpression();
        while (keyword("and")) left = expression::logicalAnd(std::move(left), notExpression());
        return left;
    }
    Tree notExpression() {
        // Calls itself, so "not not a" works, and it takes a whole predicate: "not a = 1" negates
        // the comparison, not the column.
        if (keyword("not")) return expression::logicalNot(notExpression());
        return predicate();
    }

    // Parses one operand and, if an operator follows, the test applied to it. "not" may stand
    // before "like", "in" and "between", and negates the finished test.
    Tree predicate() {
        Tree left = operand();
        using expression::Comparison;
        const std::pair<const char*, Comparison> comparisons[] = {
            {"=", Comparison::Equal},   {"<>", Comparison::NotEqual},
            {"<", Comparison::Less},    {"<=", Comparison::LessOrEqual},
            {">", Comparison::Greater}, {">=", Comparison::GreaterOrEqual},
        };
        for (const auto& [text, comparison] : comparisons) {
            // The whole symbol has to match, so the order of the table does not matter: "<" does
            // not match a "<=" token.
            if (symbol(text)) return expression::compare(comparison, std::move(left), operand());
        }
        if (keyword("is")) {
            const bool negated = keyword("not");
            expectKeyword("null");
            Tree test = expression::isNull(std::move(left));
            return negated ? expression::logicalNot(std::move(test)) : std::move(test);
        }
        const bool negated = keyword("not");
        Tree test;
        if (keyword("like")) {
            test = expression::like(std::move(left), operand(), expression::Wildcards::AnsiToo);
        } else if (keyword("in")) {
            expectSymbol("(");
            std::vector<Tree> list;
            do {
                list.push_back(operand());
            } while (symbol(","));
            expectSymbol(")");
            test = expression::in(std::move(left), std::move(list));
        } else if (keyword("between")) {
            Tree low = operand();
            // This "and" belongs to "between" and is consumed here. In "a between 1 and 5 and b =
            // 2" the second "and" is therefore left for andExpression().
            expectKeyword("and");
            test = expression::between(std::move(left), std::move(low), operand());
        } else if (negated) {
            fail("\"like\", \"in\" or \"between\"");
        } else {
            return left;  // a yes/no column, a function or a literal on its own
        }
        return negated ? expression::logicalNot(std::move(test)) : std::move(test);
    }

    // Parentheses lead back to the loosest level, so they can hold a whole condition as well as a
    // single value.
    Tree operand() {
        if (symbol("(")) {
            Tree inner = orExpression();
            expectSymbol(")");
            return inner;
        }
        const bool minus = symbol("-");
        const Token& token = peek();
        if (token.kind == TokenKind::Number) {
            ++at_;
            const double number = std::strtod(token.text.c_str(), nullptr);
            return expression::literal(expression::Scalar::of(minus ? -number : number));
        }
        // A minus sign is accepted as part of a number, not as an operator on columns or
        // functions.
        if (minus) fail("a number");
        if (token.kind == TokenKind::Text) {
            ++at_;
            return expression::literal(expression::Scalar::of(jet::fromUtf8(token.text)));
        }
        if (token.kind == TokenKind::Date) {
            ++at_;
            return expression::literal(expression::Scalar::of(daysOfDate(token.text)));
        }
        if (keyword("null")) return expression::literal(expression::Scalar::null());
        // Jet stores a true yes/no value as -1, so the literal has to be -1 to equal such a
        // column.
        if (keyword("true")) return expression::literal(expression::Scalar::of(-1.0));
        if (keyword("false")) return expression::literal(expression::Scalar::of(0.0));
        // A word directly followed by "(" is a function, otherwise a column. Looking one token
        // ahead stays in range, because the current token is a word and the End token comes later.
        if (token.kind == TokenKind::Word && !isReserved(token) && isSymbolAt(at_ + 1, "(")) {
            return functionCall();
        }
        // Recorded for bind(); a name left out here would reach the filter without a place and
        // read as NULL.
        names_.push_back(columnName());
        return expression::field(jet::fromUtf8(names_.back()));
    }

    bool isSymbolAt(std::size_t at, std::string_view text) const {
        return tokens_[at].kind == TokenKind::Symbol && tokens_[at].text == text;
    }

    // NAME(ARGUMENT, ...): one of the engine's functions, its arguments operands.
    Tree functionCall() {
        const Token& name = tokens_[at_];
        // Skips the name and the "(" that operand() has already seen.
        at_ += 2;
        std::vector<Tree> arguments;
        if (!symbol(")")) {
            do {
                arguments.push_back(operand());
            } while (symbol(","));
            expectSymbol(")");
        }
        // The engine refuses the call with its own error; the position of the function's name is
        // added so that the message points into the statement.
        try {
            return expression::call(jet::fromUtf8(name.text), std::move(arguments));
        } catch (const jet::Error& error) {
            throw Error(std::string(error.what()) + " at character " +
                        std::to_string(name.begin + 1));
        }
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::vector<std::string> names_;  // the condition's column references, by slot
};

}  // namespace

SelectStatement parseSelectStatement(std::string_view statement) {
    try {
        // The parser is built inside the try block, so a database error raised while splitting the
        // text into tokens gets the same wrapping as a syntax error.
        return Parser(statement).statement();
    } catch (const Error& error) {
        throw Error("the statement \"" + std::string(statement) +
                    "\" is not supported: " + error.what() +
                    "; only \"select * from TABLE [where CONDITION] [order by COLUMNS]\" is");
    }
}

}  // namespace database
