#include "database/select_statement.h"

#include <cstdlib>

#include "database/error.h"
#include "database/name_suggestions.h"
#include "jet/value_text.h"
#include "statement/expression.h"
#include "statement/tokens.h"

namespace database {
namespace {

using statement::ExpressionPtr;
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

// A filter over one table: the condition's tree, its column references resolved.
class BoundFilter : public RecordFilter {
  public:
    BoundFilter(std::shared_ptr<const statement::Expression> tree, std::vector<int> columns)
        : tree_(std::move(tree)), columns_(std::move(columns)) {}
    bool accepts(const std::vector<jet::Value>& record) const override {
        return statement::holds(tree_->evaluate({record, columns_}));
    }

  private:
    std::shared_ptr<const statement::Expression> tree_;
    std::vector<int> columns_;
};

class ParsedCondition : public RecordCondition {
  public:
    ParsedCondition(ExpressionPtr tree, std::vector<std::string> names)
        : tree_(std::move(tree)), names_(std::move(names)) {}
    std::unique_ptr<RecordFilter> bind(const std::vector<jet::Column>& columns) const override {
        std::vector<std::string> columnNames;
        for (const jet::Column& column : columns) columnNames.push_back(column.name);
        std::vector<int> positions;
        for (const std::string& name : names_) {
            const std::optional<std::size_t> found = findName(name, columnNames);
            if (!found) {
                throw Error("the condition names no column of the table: \"" + name + "\"" +
                            nameSuggestion(name, columnNames, "columns"));
            }
            positions.push_back(static_cast<int>(*found));
        }
        return std::make_unique<BoundFilter>(tree_, std::move(positions));
    }

  private:
    std::shared_ptr<const statement::Expression> tree_;
    std::vector<std::string> names_;
};

// Jet's #month/day/year# dates, and the ISO form the rest of the program writes.
double daysOfDate(const std::string& text) {
    std::string iso = text;
    int month = 0, day = 0, year = 0;
    char rest[2] = {};
    if (std::sscanf(text.c_str(), "%d/%d/%d%1s", &month, &day, &year, rest) >= 3) {
        const std::size_t time = text.find(' ');
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        iso = date + (time == std::string::npos ? "" : text.substr(time));
    }
    jet::Column column;
    column.type = jet::ColumnType::DateTime;
    try {
        return std::get<jet::DateTime>(jet::parseValueText(column, iso)).days;
    } catch (const jet::Error&) {
        throw Error("#" + text + "# is no date");
    }
}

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
            ExpressionPtr tree = orExpression();
            result.where = std::make_shared<ParsedCondition>(std::move(tree), std::move(names_));
        }
        if (keyword("order")) {
            expectKeyword("by");
            do {
                SortKey key{columnName()};
                if (keyword("desc")) {
                    key.descending = true;
                } else {
                    keyword("asc");
                }
                result.orderBy.push_back(key);
            } while (symbol(","));
        }
        if (peek().kind != TokenKind::End) fail("the end of the statement");
        return result;
    }

  private:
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
        throw Error("expected " + expected + " at character " + std::to_string(token.begin + 1) +
                    ", found " + found);
    }

    // [name], or plain words up to "where", "order" or the end: "drug list" as typed.
    std::string tableName() {
        if (peek().kind == TokenKind::Bracketed) return tokens_[at_++].text;
        const std::size_t first = at_;
        while (peek().kind == TokenKind::Word && !isReserved(peek())) ++at_;
        if (at_ == first) fail("a table name");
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

    ExpressionPtr orExpression() {
        ExpressionPtr left = andExpression();
        while (keyword("or")) left = statement::logicalOr(std::move(left), andExpression());
        return left;
    }
    ExpressionPtr andExpression() {
        ExpressionPtr left = notExpression();
        while (keyword("and")) left = statement::logicalAnd(std::move(left), notExpression());
        return left;
    }
    ExpressionPtr notExpression() {
        if (keyword("not")) return statement::logicalNot(notExpression());
        return predicate();
    }

    ExpressionPtr predicate() {
        ExpressionPtr left = operand();
        using statement::Comparison;
        const std::pair<const char*, Comparison> comparisons[] = {
            {"=", Comparison::Equal},   {"<>", Comparison::NotEqual},
            {"<", Comparison::Less},    {"<=", Comparison::LessOrEqual},
            {">", Comparison::Greater}, {">=", Comparison::GreaterOrEqual},
        };
        for (const auto& [text, comparison] : comparisons) {
            if (symbol(text)) return statement::compare(comparison, std::move(left), operand());
        }
        if (keyword("is")) {
            const bool negated = keyword("not");
            expectKeyword("null");
            ExpressionPtr test = statement::isNull(std::move(left));
            return negated ? statement::logicalNot(std::move(test)) : std::move(test);
        }
        const bool negated = keyword("not");
        ExpressionPtr test;
        if (keyword("like")) {
            test = statement::like(std::move(left), operand());
        } else if (keyword("in")) {
            expectSymbol("(");
            std::vector<ExpressionPtr> list;
            do {
                list.push_back(operand());
            } while (symbol(","));
            expectSymbol(")");
            test = statement::in(std::move(left), std::move(list));
        } else if (keyword("between")) {
            ExpressionPtr low = operand();
            expectKeyword("and");
            test = statement::between(std::move(left), std::move(low), operand());
        } else if (negated) {
            fail("\"like\", \"in\" or \"between\"");
        } else {
            return left;  // a yes/no column or a literal on its own
        }
        return negated ? statement::logicalNot(std::move(test)) : std::move(test);
    }

    ExpressionPtr operand() {
        if (symbol("(")) {
            ExpressionPtr inner = orExpression();
            expectSymbol(")");
            return inner;
        }
        const bool minus = symbol("-");
        const Token& token = peek();
        if (token.kind == TokenKind::Number) {
            ++at_;
            const double number = std::strtod(token.text.c_str(), nullptr);
            return statement::literal(minus ? -number : number);
        }
        if (minus) fail("a number");
        if (token.kind == TokenKind::Text) {
            ++at_;
            return statement::literal(jet::fromUtf8(token.text));
        }
        if (token.kind == TokenKind::Date) {
            ++at_;
            return statement::literal(daysOfDate(token.text));
        }
        if (keyword("null")) return statement::literal(std::monostate{});
        if (keyword("true")) return statement::literal(-1.0);
        if (keyword("false")) return statement::literal(0.0);
        names_.push_back(columnName());
        return statement::columnReference(static_cast<int>(names_.size() - 1));
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::vector<std::string> names_;  // the condition's column references, by slot
};

}  // namespace

SelectStatement parseSelectStatement(std::string_view statement) {
    try {
        return Parser(statement).statement();
    } catch (const Error& error) {
        throw Error("the statement \"" + std::string(statement) +
                    "\" is not supported: " + error.what() +
                    "; only \"select * from TABLE [where CONDITION] [order by COLUMNS]\" is");
    }
}

}  // namespace database
