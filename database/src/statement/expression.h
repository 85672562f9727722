#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "jet/value.h"

// The tree of a where condition and its evaluation under Jet's rules: Null propagates through
// comparisons, And, Or and Not; True is -1 and False 0; text compares without regard to the
// letter case of Latin letters.
namespace database::statement {

// Null, a number (dates as days since 1899-12-30, yes/no as -1 and 0), or text.
using Scalar = std::variant<std::monostate, double, std::u16string>;

Scalar scalarOf(const jet::Value& value);

// Column references are numbered as they are parsed; `columns` gives each one's position in
// the record.
struct Scope {
    const std::vector<jet::Value>& record;
    const std::vector<int>& columns;
};

class Expression {
  public:
    virtual ~Expression() = default;
    virtual Scalar evaluate(const Scope& scope) const = 0;
};
using ExpressionPtr = std::unique_ptr<Expression>;

ExpressionPtr literal(Scalar value);
ExpressionPtr columnReference(int slot);
enum class Comparison { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
ExpressionPtr compare(Comparison comparison, ExpressionPtr left, ExpressionPtr right);
ExpressionPtr logicalAnd(ExpressionPtr left, ExpressionPtr right);
ExpressionPtr logicalOr(ExpressionPtr left, ExpressionPtr right);
ExpressionPtr logicalNot(ExpressionPtr operand);
// Jet's wildcards (* ? # [a-z] [!a-z]) and the ANSI ones (% _).
ExpressionPtr like(ExpressionPtr value, ExpressionPtr pattern);
ExpressionPtr in(ExpressionPtr value, std::vector<ExpressionPtr> list);
ExpressionPtr between(ExpressionPtr value, ExpressionPtr low, ExpressionPtr high);
ExpressionPtr isNull(ExpressionPtr value);

// The order of "order by": Null first, then numbers, then text; negative, zero or positive.
int sortOrder(const Scalar& a, const Scalar& b);

// What a where clause keeps: a result that is neither Null nor False.
bool holds(const Scalar& result);

}  // namespace database::statement
