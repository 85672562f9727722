/*
 * Builds condition trees and evaluates them against one record at a time. The factory functions at
 * the end wrap the node classes, and each operator node owns its operands and evaluates them by
 * recursion until it reaches literals and columns. Column values enter through scalarOf, which
 * reduces them to Null, a double or UTF-16 text, so the operators deal with just these three. The
 * comparing operators test for Null before they call compareScalars, which cannot take it.
 * Evaluation changes nothing in the tree, so one tree serves record after record, but it throws an
 * Error when text has to be a number and is none.
 */
#include "statement/expression.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "database/error.h"
#include "jet/value_text.h"

namespace database::statement {
namespace {

constexpr double kTrue = -1;
constexpr double kFalse = 0;

Scalar truth(bool value) {
    return value ? kTrue : kFalse;
}

bool isNullScalar(const Scalar& value) {
    return std::holds_alternative<std::monostate>(value);
}

// Only A to Z change; other letters keep their case, so É and é stay different. Both sides of a
// comparison have to pass through here.
char16_t folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Each byte becomes one UTF-16 unit, which is right for ASCII alone; do not pass UTF-8 text with
// other characters.
std::u16string ascii16(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string utf8(const std::u16string& text) {
    // Four bytes, the longest UTF-8 sequence, are reserved for each UTF-16 unit, and the resize
    // below cuts off what was not written.
    std::string out(4 * text.size(), '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) at = jet::writeUtf8Character(at, text, i);
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

// The whole text must be one number: "1e3" gives 1000, while "12abc", " 5", "+5" and the empty
// text give nullopt, because from_chars skips no blanks and takes no plus sign.
std::optional<double> numberOfText(const std::u16string& text) {
    const std::string digits = utf8(text);
    double number = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, number);
    if (error != std::errc() || ptr != end || digits.empty()) return std::nullopt;
    return number;
}

// to_chars without a precision writes the shortest text that reads back as the same double, so 3
// gives "3" and 0.1 gives "0.1". That form fits easily in 64 characters, hence no error check.
std::u16string textOfNumber(double number) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return ascii16(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// Orders by UTF-16 code unit after folding, not by a language's collation. When one text begins
// with the other, the shorter comes first: "ab" before "ABC".
int compareText(const std::u16string& a, const std::u16string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = folded(a[i]);
        const char16_t y = folded(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Neither may be Null. Text against a number compares as numbers when the text is one.
int compareScalars(const Scalar& a, const Scalar& b) {
    const auto* textA = std::get_if<std::u16string>(&a);
    const auto* textB = std::get_if<std::u16string>(&b);
    // Two texts compare as text even when both look like numbers, so "10" comes before "9".
    if (textA && textB) return compareText(*textA, *textB);
    const auto number = [](const Scalar& value) {
        if (const auto* n = std::get_if<double>(&value)) return *n;
        const auto& text = std::get<std::u16string>(value);
        if (const std::optional<double> parsed = numberOfText(text)) return *parsed;
        // Comparing 1 with "abc" ends the whole evaluation with an Error instead of counting as
        // unequal.
        throw Error("the text \"" + utf8(text) + "\" cannot be compared with a number");
    };
    const double x = number(a);
    const double y = number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The value must not be Null, as std::get would throw std::bad_variant_access; Like tests for that
// first.
std::u16string textOf(const Scalar& value) {
    if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
    return textOfNumber(std::get<double>(value));
}

class Literal : public Expression {
  public:
    explicit Literal(Scalar value) : value_(std::move(value)) {}
    Scalar evaluate(const Scope&) const override { return value_; }

  private:
    Scalar value_;
};

// Looks up in two steps: the slot picks an entry of scope.columns, and that entry picks the field.
// With columns {4, 2}, slot 1 reads record[2]. Neither index is checked, so the scope must cover
// every slot used in the tree.
class ColumnReference : public Expression {
  public:
    explicit ColumnReference(int slot) : slot_(slot) {}
    Scalar evaluate(const Scope& scope) const override {
        const auto column =
            static_cast<std::size_t>(scope.columns[static_cast<std::size_t>(slot_)]);
        return scalarOf(scope.record[column]);
    }

  private:
    int slot_;
};

// Reduces all six comparisons to the sign that compareScalars returns. Both operands are evaluated
// before the Null test, so an error in the right one surfaces even when the left one is Null.
class Compare : public Expression {
  public:
    Compare(Comparison comparison, ExpressionPtr left, ExpressionPtr right)
        : comparison_(comparison), left_(std::move(left)), right_(std::move(right)) {}
    Scalar evaluate(const Scope& scope) const override {
        const Scalar a = left_->evaluate(scope);
        const Scalar b = right_->evaluate(scope);
        if (isNullScalar(a) || isNullScalar(b)) return {};
        const int order = compareScalars(a, b);
        switch (comparison_) {
            case Comparison::Equal:
                return truth(order == 0);
            case Comparison::NotEqual:
                return truth(order != 0);
            case Comparison::Less:
                return truth(order < 0);
            case Comparison::LessOrEqual:
                return truth(order <= 0);
            case Comparison::Greater:
                return truth(order > 0);
            case Comparison::GreaterOrEqual:
                return truth(order >= 0);
        }
        // Reached only if comparison_ holds none of the named enumerators; without it that path
        // would return nothing.
        return {};
    }

  private:
    Comparison comparison_;
    ExpressionPtr left_, right_;
};

// Three-valued: False wins over Null in And, True wins over Null in Or.
class Logical : public Expression {
  public:
    Logical(bool isAnd, ExpressionPtr left, ExpressionPtr right)
        : and_(isAnd), left_(std::move(left)), right_(std::move(right)) {}
    // and_ doubles as the neutral result: True decides nothing in And, False nothing in Or, and
    // the opposite value settles the outcome. Null And False passes the first test, stops at the
    // second and gives False; Null And True reaches the Null test and gives Null.
    Scalar evaluate(const Scope& scope) const override {
        const Scalar a = left_->evaluate(scope);
        // A deciding left operand ends the work here, so the right one is not evaluated and cannot
        // raise an error.
        if (!isNullScalar(a) && holds(a) != and_) return truth(!and_);
        const Scalar b = right_->evaluate(scope);
        if (!isNullScalar(b) && holds(b) != and_) return truth(!and_);
        if (isNullScalar(a) || isNullScalar(b)) return {};
        return truth(and_);
    }

  private:
    bool and_;
    ExpressionPtr left_, right_;
};

class Not : public Expression {
  public:
    explicit Not(ExpressionPtr operand) : operand_(std::move(operand)) {}
    Scalar evaluate(const Scope& scope) const override {
        const Scalar a = operand_->evaluate(scope);
        // holds gives false for Null, so without this test Not Null would come out as True.
        if (isNullScalar(a)) return {};
        return truth(!holds(a));
    }

  private:
    ExpressionPtr operand_;
};

// Whether `text` matches `pattern` from their starts; the table of which pattern prefixes match
// which text prefixes, a row at a time.
bool matchesPattern(const std::u16string& text, const std::u16string& pattern) {
    // The pattern is first cut into elements, since a bracketed set spans several characters but
    // matches just one.
    struct Element {
        enum Kind { Any, One, Digit, Set, Char } kind;
        std::u16string set;  // pairs of first and last characters
        bool negated = false;
        char16_t c = 0;
    };
    std::vector<Element> elements;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        // Both wildcard families work in the same pattern. To match one of these characters
        // itself, put it in brackets: "[*]" becomes a set holding only the star.
        if (c == u'*' || c == u'%') {
            elements.push_back({Element::Any, {}, false, 0});
        } else if (c == u'?' || c == u'_') {
            elements.push_back({Element::One, {}, false, 0});
        } else if (c == u'#') {
            elements.push_back({Element::Digit, {}, false, 0});
        } else if (c == u'[') {
            // The first ] after the opening bracket closes the set, so a set cannot contain ].
            // "[]" matches no character, and "[!]" matches any single one.
            const std::size_t close = pattern.find(u']', i + 1);
            if (close == std::u16string::npos) {
                throw Error("the pattern \"" + utf8(pattern) + "\" has an unclosed [");
            }
            Element set{Element::Set, {}, false, 0};
            std::size_t j = i + 1;
            if (j < close && pattern[j] == u'!') {
                set.negated = true;
                ++j;
            }
            for (; j < close; ++j) {
                // The ends of a range are folded like the characters tested against them, so [A-Z]
                // and [a-z] are the same set.
                const char16_t first = folded(pattern[j]);
                char16_t last = first;
                // A hyphen makes a range only when a character follows it inside the brackets.
                // "[a-cx]" stores the pairs a,c and x,x, while "[a-]" stores a,a and a hyphen
                // pair.
                if (j + 2 < close && pattern[j + 1] == u'-') {
                    last = folded(pattern[j + 2]);
                    j += 2;
                }
                set.set += first;
                set.set += last;
            }
            elements.push_back(set);
            // Leaves i on the closing bracket; the loop's own increment then steps past it.
            i = close;
        } else {
            elements.push_back({Element::Char, {}, false, folded(c)});
        }
    }
    // Tests one character against one element. Any never matches here because the table loop below
    // handles it itself, as it may cover no character or many.
    const auto matchesOne = [](const Element& e, char16_t raw) {
        const char16_t c = folded(raw);
        switch (e.kind) {
            case Element::One:
                return true;
            case Element::Digit:
                return c >= u'0' && c <= u'9';
            case Element::Char:
                return c == e.c;
            case Element::Set: {
                bool inSet = false;
                for (std::size_t k = 0; k + 1 < e.set.size(); k += 2) {
                    inSet = inSet || (c >= e.set[k] && c <= e.set[k + 1]);
                }
                return inSet != e.negated;
            }
            case Element::Any:
                break;
        }
        return false;
    };
    // matched[j]: the first j elements match the text read so far.
    std::vector<char> matched(elements.size() + 1, 0);
    matched[0] = 1;
    // Leading Any elements also match the empty text, so "**" matches "".
    for (std::size_t j = 0; j < elements.size() && elements[j].kind == Element::Any; ++j) {
        matched[j + 1] = 1;
    }
    for (const char16_t c : text) {
        // next[0] stays 0: once a character has been read, the empty pattern no longer matches,
        // which ties the pattern to the start of the text.
        std::vector<char> next(elements.size() + 1, 0);
        for (std::size_t j = 0; j < elements.size(); ++j) {
            if (elements[j].kind == Element::Any) {
                // The three cases are Any covering nothing, Any taking one more character, and Any
                // starting with this one. next[j] must already be set, so j has to run upwards.
                // For "ab" against "a*", the row goes from 1,0,0 to 0,1,1 after a and to 0,0,1
                // after b, a match.
                next[j + 1] = next[j] || matched[j + 1] || matched[j];
            } else {
                next[j + 1] = matched[j] && matchesOne(elements[j], c);
            }
        }
        matched = std::move(next);
    }
    // Only the last cell counts, so the pattern must cover the whole text and not just a part of
    // it.
    return matched[elements.size()] != 0;
}

// Numbers on either side are turned into text first, so 12 matches '1*'. The pattern is taken
// apart again at each evaluation, which lets it be any expression and not just a literal.
class Like : public Expression {
  public:
    Like(ExpressionPtr value, ExpressionPtr pattern)
        : value_(std::move(value)), pattern_(std::move(pattern)) {}
    Scalar evaluate(const Scope& scope) const override {
        const Scalar value = value_->evaluate(scope);
        const Scalar pattern = pattern_->evaluate(scope);
        if (isNullScalar(value) || isNullScalar(pattern)) return {};
        return truth(matchesPattern(textOf(value), textOf(pattern)));
    }

  private:
    ExpressionPtr value_, pattern_;
};

// Behaves like a chain of equalities joined by Or. A match wins over a Null seen earlier: 3 in
// (Null, 3) is True, but 3 in (1, Null) is Null. Items after the match are not evaluated, and an
// empty list gives False for a value that is not Null.
class In : public Expression {
  public:
    In(ExpressionPtr value, std::vector<ExpressionPtr> list)
        : value_(std::move(value)), list_(std::move(list)) {}
    Scalar evaluate(const Scope& scope) const override {
        const Scalar value = value_->evaluate(scope);
        if (isNullScalar(value)) return {};
        bool sawNull = false;
        for (const ExpressionPtr& item : list_) {
            const Scalar candidate = item->evaluate(scope);
            if (isNullScalar(candidate)) {
                sawNull = true;
            } else if (compareScalars(value, candidate) == 0) {
                return kTrue;
            }
        }
        if (sawNull) return {};
        return kFalse;
    }

  private:
    ExpressionPtr value_;
    std::vector<ExpressionPtr> list_;
};

// value >= low And value <= high, the value evaluated once.
class Between : public Expression {
  public:
    Between(ExpressionPtr value, ExpressionPtr low, ExpressionPtr high)
        : value_(std::move(value)), low_(std::move(low)), high_(std::move(high)) {}
    Scalar evaluate(const Scope& scope) const override {
        const Scalar value = value_->evaluate(scope);
        const Scalar low = low_->evaluate(scope);
        const Scalar high = high_->evaluate(scope);
        // Yields Null if the value or this bound is Null, so that each side can be unknown on its
        // own.
        const auto side = [&value](const Scalar& bound, bool lower) -> Scalar {
            if (isNullScalar(value) || isNullScalar(bound)) return {};
            const int order = compareScalars(value, bound);
            return truth(lower ? order >= 0 : order <= 0);
        };
        const Scalar above = side(low, true);
        const Scalar below = side(high, false);
        // One failed side decides even when the other is Null: 5 between 7 and Null is False,
        // whereas 8 between 7 and Null is Null. The bounds are not swapped, so 5 between 10 and 1
        // is False.
        if ((!isNullScalar(above) && !holds(above)) || (!isNullScalar(below) && !holds(below))) {
            return kFalse;
        }
        if (isNullScalar(above) || isNullScalar(below)) return {};
        return kTrue;
    }

  private:
    ExpressionPtr value_, low_, high_;
};

// The one operator here that turns Null into a plain True or False; its result is never Null
// itself.
class IsNull : public Expression {
  public:
    explicit IsNull(ExpressionPtr value) : value_(std::move(value)) {}
    Scalar evaluate(const Scope& scope) const override {
        return truth(isNullScalar(value_->evaluate(scope)));
    }

  private:
    ExpressionPtr value_;
};

}  // namespace

Scalar scalarOf(const jet::Value& value) {
    return std::visit(
        [](const auto& v) -> Scalar {
            using T = std::decay_t<decltype(v)>;
            // Binary data has no scalar form and becomes Null, so conditions treat such a field as
            // Null.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, jet::Binary>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                // This case must stand before the arithmetic one: bool is an arithmetic type too,
                // and true would become 1 instead of -1.
                return v ? kTrue : kFalse;
            } else if constexpr (std::is_arithmetic_v<T>) {
                // 64-bit integers beyond 2^53 may be rounded here, so neighbouring large values
                // can compare as equal.
                return static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, jet::Currency>) {
                // Money is stored as a count of ten-thousandths: 12500 becomes 1.25.
                return static_cast<double>(v.tenThousandths) / 10000;
            } else if constexpr (std::is_same_v<T, jet::DateTime>) {
                return v.days;
            } else if constexpr (std::is_same_v<T, jet::Decimal>) {
                return std::strtod(v.digits.c_str(), nullptr);
            } else if constexpr (std::is_same_v<T, jet::Guid>) {
                return ascii16(jet::formatGuid(v));
            } else if constexpr (std::is_same_v<T, jet::ExtendedDateTime>) {
                // If the value has no formatted form, its stored text is used instead.
                return ascii16(jet::formatExtendedDateTime(v).value_or(v.text));
            } else {
                // Whatever type is left must convert to Scalar by itself, as UTF-16 text does, or
                // this branch does not compile.
                return v;
            }
        },
        value);
}

int sortOrder(const Scalar& a, const Scalar& b) {
    // The order of the kinds is the order of the alternatives in Scalar, so rearranging that
    // variant would change sorting. Past this line both values are of one kind, so compareScalars
    // never has to read text as a number and cannot throw for it.
    if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
    if (isNullScalar(a)) return 0;
    return compareScalars(a, b);
}

// Text counts by its numeric value: "0" does not hold, "-1" does, and "abc" throws. Logical and
// Not call this after their own Null tests, because the false returned for Null would hide the
// difference between Null and False.
bool holds(const Scalar& result) {
    if (const auto* number = std::get_if<double>(&result)) return *number != 0;
    if (const auto* text = std::get_if<std::u16string>(&result)) {
        const std::optional<double> number = numberOfText(*text);
        if (!number) throw Error("the text \"" + utf8(*text) + "\" is no condition");
        return *number != 0;
    }
    return false;
}

// The factories below return nodes as ExpressionPtr, which keeps the node classes local. Pointers
// passed in move into the new node and must not be null, since evaluate follows them unchecked.
ExpressionPtr literal(Scalar value) {
    return std::make_unique<Literal>(std::move(value));
}
ExpressionPtr columnReference(int slot) {
    return std::make_unique<ColumnReference>(slot);
}
ExpressionPtr compare(Comparison comparison, ExpressionPtr left, ExpressionPtr right) {
    return std::make_unique<Compare>(comparison, std::move(left), std::move(right));
}
// And and Or share one class; the flag passed here is the value that leaves the outcome to the
// other operand.
ExpressionPtr logicalAnd(ExpressionPtr left, ExpressionPtr right) {
    return std::make_unique<Logical>(true, std::move(left), std::move(right));
}
ExpressionPtr logicalOr(ExpressionPtr left, ExpressionPtr right) {
    return std::make_unique<Logical>(false, std::move(left), std::move(right));
}
ExpressionPtr logicalNot(ExpressionPtr operand) {
    return std::make_unique<Not>(std::move(operand));
}
ExpressionPtr like(ExpressionPtr value, ExpressionPtr pattern) {
    return std::make_unique<Like>(std::move(value), std::move(pattern));
}
ExpressionPtr in(ExpressionPtr value, std::vector<ExpressionPtr> list) {
    return std::make_unique<In>(std::move(value), std::move(list));
}
ExpressionPtr between(ExpressionPtr value, ExpressionPtr low, ExpressionPtr high) {
    return std::make_unique<Between>(std::move(value), std::move(low), std::move(high));
}
ExpressionPtr isNull(ExpressionPtr value) {
    return std::make_unique<IsNull>(std::move(value));
}

}  // namespace database::statement
