/*
 * Computes the value of an expression tree for one record. evaluate recurses through the nodes,
 * takes field values from the record's callback, and hands operand values to logic, arithmetic,
 * like or call. Null stands for "unknown" and passes through most operators, while operands that
 * cannot be used end the evaluation with an Error from mismatch. scalarOf turns database values
 * into the Scalars used here, and holds and Rule::passes read a result as a yes or no, differing
 * on Null.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <type_traits>
#include <vector>

#include "expression/node.h"
#include "jet/database.h"
#include "jet/value_text.h"

namespace jet::expression {
namespace {

// True is -1, so a truth value used in arithmetic counts as -1; when a value is tested, any number
// but 0 is true.
constexpr double kTrue = -1;
constexpr double kFalse = 0;

[[noreturn]] void mismatch(const std::string& what) {
    throw Error("the expression cannot be evaluated: " + what);
}

// ASCII only, so accented letters in different case stay different in comparisons and in Like.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string lowerText(std::u16string text) {
    for (char16_t& c : text) c = lower(c);
    return text;
}

std::u16string upperText(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

// The number a text spells, or nothing. The whole text apart from outer spaces must be used up: "
// 12 " is 12, "12a" is nothing. Both errors of stod, not a number and out of range, are
// logic_errors and also give nothing.
std::optional<double> numberOf(const std::u16string& text) {
    std::string ascii = toUtf8(text);
    const auto first = ascii.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    ascii = ascii.substr(first, ascii.find_last_not_of(' ') - first + 1);
    try {
        std::size_t used = 0;
        const double n = std::stod(ascii, &used);
        if (used == ascii.size()) return n;
    } catch (const std::logic_error&) {
    }
    return std::nullopt;
}

// Null becomes empty text, which is what lets & join it. Fifteen significant digits hide binary
// rounding, so 0.1 + 0.2 reads "0.3".
std::u16string textOf(const Scalar& s) {
    if (s.kind == Scalar::Kind::Text) return s.text;
    if (s.kind == Scalar::Kind::Null) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", s.number);
    return fromUtf8(buffer);
}

// Callers deal with Null first where it matters, since a Null also has empty text and would come
// out as 0. Text of spaces alone is not empty and is a mismatch.
double toNumber(const Scalar& s) {
    if (s.kind == Scalar::Kind::Number) return s.number;
    if (s.text.empty()) return 0;  // Nz of Null gives an empty value
    if (const auto n = numberOf(s.text)) return *n;
    mismatch("\"" + toUtf8(s.text) + "\" is not a number");
}

Scalar truth(bool b) {
    return Scalar::of(b ? kTrue : kFalse);
}

// Neither may be Null. Text compares without regard to letter case, as Access compares by
// default; a text meets a number as the number it is, and one that is none is a mismatch, as
// Jet has it ("Data type mismatch"), rather than a guess.
int compare(const Scalar& a, const Scalar& b) {
    if (a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text) {
        // Two texts compare as texts even if both look like numbers: "10" sorts before "9", while
        // "10" against the number 9 is greater.
        const std::u16string x = lowerText(a.text), y = lowerText(b.text);
        return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    const auto number = [](const Scalar& s) {
        if (s.kind == Scalar::Kind::Number) return s.number;
        if (const auto n = numberOf(s.text)) return *n;
        mismatch("the text \"" + toUtf8(s.text) + "\" is compared with a number");
    };
    const double x = number(a), y = number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Text is judged by its number: "0" and empty text are false, "2" is true, and "abc" throws.
bool isTrue(const Scalar& s) {
    return toNumber(s) != 0;
}

// Whether `text` matches `pattern` from their starts, letter case aside: * any run, ? one
// character, # one digit, [a-z] [!x] one character of (not of) a set, and with AnsiToo % and _
// as * and ?. The table of which pattern prefixes match the text read so far, a character at a
// time, so that no pattern takes more than text length times pattern length steps.
bool like(const std::u16string& text, const std::u16string& pattern, Wildcards wildcards) {
    struct Element {
        enum Kind { Any, One, Digit, Set, Char } kind;
        std::u16string set;  // pairs of first and last characters
        bool negated = false;
        char16_t c = 0;
    };
    const bool ansi = wildcards == Wildcards::AnsiToo;
    std::vector<Element> elements;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'*' || (ansi && c == u'%')) {
            elements.push_back({Element::Any, {}, false, 0});
        } else if (c == u'?' || (ansi && c == u'_')) {
            elements.push_back({Element::One, {}, false, 0});
        } else if (c == u'#') {
            elements.push_back({Element::Digit, {}, false, 0});
        } else if (c == u'[') {
            // The first ] closes the set, so a set cannot contain one.
            const std::size_t close = pattern.find(u']', i + 1);
            if (close == std::u16string::npos) mismatch("a Like pattern's [ is not closed");
            Element set{Element::Set, {}, false, 0};
            std::size_t j = i + 1;
            if (j < close && pattern[j] == u'!') {
                set.negated = true;
                ++j;
            }
            for (; j < close; ++j) {
                const char16_t first = lower(pattern[j]);
                char16_t last = first;
                // A hyphen makes a range only with a character on both sides of it inside the
                // brackets. [a-c5] is stored as the pairs ac and 55; in [a-] the hyphen stands for
                // itself. Both ends are lowered, as the text is, so [A-C] equals [a-c].
                if (j + 2 < close && pattern[j + 1] == u'-') {
                    last = lower(pattern[j + 2]);
                    j += 2;
                }
                set.set += first;
                set.set += last;
            }
            elements.push_back(set);
            // The loop's own ++i then steps past the bracket.
            i = close;
        } else {
            elements.push_back({Element::Char, {}, false, lower(c)});
        }
    }
    const auto matchesOne = [](const Element& e, char16_t raw) {
        const char16_t c = lower(raw);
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
            // A run is handled in the table below, as it may take no character or many.
            case Element::Any:
                break;
        }
        return false;
    };
    // matched[j]: the first j elements match the text read so far.
    std::vector<char> matched(elements.size() + 1, 0);
    matched[0] = 1;
    // Leading runs may be empty, so "*" matches an empty text.
    for (std::size_t j = 0; j < elements.size() && elements[j].kind == Element::Any; ++j) {
        matched[j + 1] = 1;
    }
    for (const char16_t c : text) {
        // next[0] stays 0: once a character is read, the empty prefix no longer matches, which
        // ties the pattern to the start of the text.
        std::vector<char> next(elements.size() + 1, 0);
        for (std::size_t j = 0; j < elements.size(); ++j) {
            if (elements[j].kind == Element::Any) {
                // The run is empty after this character, goes on over it, or starts with it. For
                // "a*" and "ab", reading a sets next[1] and through it next[2]; reading b clears
                // next[1] but keeps next[2], so the text matches.
                next[j + 1] = next[j] || matched[j + 1] || matched[j];
            } else {
                next[j + 1] = matched[j] && matchesOne(elements[j], c);
            }
        }
        matched = std::move(next);
    }
    // Only the full pattern against the full text counts.
    return matched[elements.size()] != 0;
}

// Days since 1899-12-30 in local time, with the time of day as a fraction if asked for. The local
// calendar date is counted from 1970-01-01, then shifted by the 25569 days between the two starts:
// 2000-01-01 is 10957 + 25569 = 36526, and 18:00 adds 0.75.
double today(bool withTime) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto days =
        std::chrono::sys_days(
            std::chrono::year_month_day(std::chrono::year(local.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(local.tm_mday))))
            .time_since_epoch()
            .count();
    const double serial = static_cast<double>(days) + 25569;
    if (!withTime) return serial;
    return serial + (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
}

// Removes spaces only, not tabs. The bounds keep begin from passing end, so a text of spaces gives
// an empty one.
std::u16string trimmed(const std::u16string& s, bool left, bool right) {
    std::size_t begin = 0, end = s.size();
    while (left && begin < end && s[begin] == u' ') ++begin;
    while (right && end > begin && s[end - 1] == u' ') --end;
    return s.substr(begin, end - begin);
}

// Fractions are cut off, so 2.9 is 2. The sign is tested first because a negative number has no
// meaning as a size_t.
std::size_t count(double n) {
    if (n < 0) mismatch("a negative length");
    return static_cast<std::size_t>(n);
}

// Every argument is evaluated first, so an error in any of them surfaces. The indexing relies on
// the argument counts having been checked when the tree was built.
Scalar call(const Node& node, const Record& record) {
    std::vector<Scalar> a;
    for (const auto& arg : node.args) a.push_back(evaluate(*arg, record));
    const std::u16string& f = node.name;
    // The functions down to NOW come before the Null check: the first three must answer for a
    // Null, and the last two have no a[0] to read.
    if (f == u"ISNULL") return truth(a[0].isNull());
    if (f == u"ISNUMERIC") {
        return truth(a[0].kind == Scalar::Kind::Number ||
                     (a[0].kind == Scalar::Kind::Text && numberOf(a[0].text)));
    }
    if (f == u"NZ") return !a[0].isNull() ? a[0] : (a.size() > 1 ? a[1] : Scalar::of(u""));
    if (f == u"DATE") return Scalar::of(today(false));
    if (f == u"NOW") return Scalar::of(today(true));
    // For the remaining functions one Null argument makes the result Null.
    for (const Scalar& s : a) {
        if (s.isNull()) return Scalar::null();
    }
    if (f == u"INSTR") {
        // With three arguments the start comes first and moves the texts up by one. InStr(3,
        // "abcabc", "A") searches from index 2, finds index 3 and returns 4; 0 means not found.
        const bool hasStart = a.size() == 3;
        const std::size_t start = hasStart ? count(toNumber(a[0])) : 1;
        if (start < 1) mismatch("InStr from position 0");
        const std::u16string hay = lowerText(textOf(a[hasStart ? 1 : 0]));
        const std::u16string needle = lowerText(textOf(a[hasStart ? 2 : 1]));
        const std::size_t found = hay.find(needle, start - 1);
        return Scalar::of(found == std::u16string::npos ? 0.0 : static_cast<double>(found + 1));
    }
    const std::u16string s = textOf(a[0]);
    if (f == u"LEN") return Scalar::of(static_cast<double>(s.size()));
    if (f == u"LEFT") return Scalar::of(s.substr(0, count(toNumber(a[1]))));
    if (f == u"RIGHT") {
        // Without the limit, s.size() - n would wrap around; Right("abc", 5) gives "abc".
        const std::size_t n = std::min(count(toNumber(a[1])), s.size());
        return Scalar::of(s.substr(s.size() - n));
    }
    if (f == u"MID") {
        const std::size_t start = count(toNumber(a[1]));
        if (start < 1) mismatch("Mid from position 0");
        // substr throws when it starts beyond the end, so this case is answered first. Positions
        // count from 1: Mid("abcdef", 3, 2) is "cd".
        if (start > s.size()) return Scalar::of(u"");
        return Scalar::of(a.size() == 3 ? s.substr(start - 1, count(toNumber(a[2])))
                                        : s.substr(start - 1));
    }
    if (f == u"TRIM") return Scalar::of(trimmed(s, true, true));
    if (f == u"LTRIM") return Scalar::of(trimmed(s, true, false));
    if (f == u"RTRIM") return Scalar::of(trimmed(s, false, true));
    if (f == u"UCASE") return Scalar::of(upperText(s));
    return Scalar::of(lowerText(s));  // LCASE, the last the parser takes
}

// And, Or and Xor of possibly unknown (Null) operands, as Access has them.
Scalar logic(const std::u16string& op, const Scalar& a, const Scalar& b) {
    enum class Truth { Unknown, False, True };
    const auto of = [](const Scalar& s) {
        return s.isNull() ? Truth::Unknown : (isTrue(s) ? Truth::True : Truth::False);
    };
    const Truth x = of(a), y = of(b);
    const bool unknown = x == Truth::Unknown || y == Truth::Unknown;
    if (op == u"AND") {
        // A known False decides And whatever the other side is, so it is tested before unknown:
        // Null And 0 is false, Null And -1 is Null. Or does the same with True; Xor needs both
        // sides known.
        if (x == Truth::False || y == Truth::False) return truth(false);
        return unknown ? Scalar::null() : truth(true);
    }
    if (op == u"OR") {
        if (x == Truth::True || y == Truth::True) return truth(true);
        return unknown ? Scalar::null() : truth(false);
    }
    return unknown ? Scalar::null() : truth(x != y);
}

Scalar arithmetic(const std::u16string& op, const Scalar& a, const Scalar& b) {
    // Must come before the Null check, since Null & "a" is "a".
    if (op == u"&") return Scalar::of(textOf(a) + textOf(b));
    if (a.isNull() || b.isNull()) return Scalar::null();
    // Two texts are joined, "1" + "2" being "12"; a text and a number are added, "1" + 2 being 3.
    if (op == u"+" && a.kind == Scalar::Kind::Text && b.kind == Scalar::Kind::Text) {
        return Scalar::of(a.text + b.text);
    }
    // Comparisons leave before toNumber, which would reject ordinary words.
    if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") {
        const int c = compare(a, b);
        if (op == u"=") return truth(c == 0);
        if (op == u"<>") return truth(c != 0);
        if (op == u"<") return truth(c < 0);
        if (op == u">") return truth(c > 0);
        if (op == u"<=") return truth(c <= 0);
        return truth(c >= 0);
    }
    const double x = toNumber(a), y = toNumber(b);
    if (op == u"+") return Scalar::of(x + y);
    if (op == u"-") return Scalar::of(x - y);
    if (op == u"*") return Scalar::of(x * y);
    if (op == u"^") return Scalar::of(std::pow(x, y));
    const double ix = std::nearbyint(x), iy = std::nearbyint(y);
    if ((op == u"/" && y == 0) || (op != u"/" && iy == 0)) mismatch("a division by zero");
    if (op == u"/") return Scalar::of(x / y);
    if (op == u"\\") return Scalar::of(std::trunc(ix / iy));
    // The result takes the sign of the left operand: -7 MOD 3 is -1.
    return Scalar::of(std::fmod(ix, iy));  // MOD
}

}  // namespace

Scalar evaluate(const Node& node, const Record& record) {
    switch (node.kind) {
        case Node::Kind::Literal:
            return node.value;
        case Node::Kind::Field:
            return record.field(node.name);
        case Node::Kind::Self:
            return record.self;
        case Node::Kind::Unary: {
            const Scalar v = evaluate(*node.args[0], record);
            // Null stays Null under Not and under a sign.
            if (v.isNull()) return v;
            if (node.op == u"NOT") return truth(!isTrue(v));
            return Scalar::of(node.op == u"-" ? -toNumber(v) : toNumber(v));
        }
        case Node::Kind::Binary: {
            // Both sides are evaluated before the operator is looked at, so And and Or do not
            // shield an error on the right.
            const Scalar a = evaluate(*node.args[0], record);
            const Scalar b = evaluate(*node.args[1], record);
            if (node.op == u"AND" || node.op == u"OR" || node.op == u"XOR") {
                return logic(node.op, a, b);
            }
            return arithmetic(node.op, a, b);
        }
        case Node::Kind::Between: {
            // value >= low And value <= high, the value evaluated once: a known False side
            // wins over an unknown one.
            const Scalar v = evaluate(*node.args[0], record);
            const Scalar low = evaluate(*node.args[1], record);
            const Scalar high = evaluate(*node.args[2], record);
            if (v.isNull()) return v;
            const Scalar above = low.isNull() ? low : truth(compare(v, low) >= 0);
            const Scalar below = high.isNull() ? high : truth(compare(v, high) <= 0);
            const Scalar in = logic(u"AND", above, below);
            // Negation leaves an unknown result unknown. 5 Between Null And 3 is false by its
            // upper side alone, so its negation is true.
            return in.isNull() || !node.negated ? in : truth(!isTrue(in));
        }
        case Node::Kind::In: {
            const Scalar v = evaluate(*node.args[0], record);
            if (v.isNull()) return v;
            bool unknown = false;
            for (std::size_t i = 1; i < node.args.size(); ++i) {
                const Scalar item = evaluate(*node.args[i], record);
                // A Null item is only remembered, because a later one may still match: 1 In (Null,
                // 1) is true, 2 In (Null, 1) is Null. A match ends the search, and later items are
                // not evaluated.
                if (item.isNull()) {
                    unknown = true;
                } else if (compare(v, item) == 0) {
                    return truth(!node.negated);
                }
            }
            return unknown ? Scalar::null() : truth(node.negated);
        }
        case Node::Kind::IsNull:
            return truth(evaluate(*node.args[0], record).isNull() != node.negated);
        case Node::Kind::Like: {
            const Scalar v = evaluate(*node.args[0], record);
            const Scalar pattern = evaluate(*node.args[1], record);
            if (v.isNull() || pattern.isNull()) return Scalar::null();
            // Numbers are matched by their text, so 12 Like "1*" is true.
            return truth(like(textOf(v), textOf(pattern), node.wildcards) != node.negated);
        }
        case Node::Kind::Call:
            return call(node, record);
    }
    return Scalar::null();
}

Scalar evaluate(const Tree& tree, const Record& record) {
    return evaluate(*tree, record);
}

// Null does not hold here, whereas Rule::passes lets it through.
bool holds(const Scalar& result) {
    return !result.isNull() && isTrue(result);
}

// Orders by kind first, in the order Scalar::Kind declares them: Null, numbers, texts. Mixed kinds
// never reach compare, so a text beside a number sorts instead of throwing.
int sortOrder(const Scalar& a, const Scalar& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    return a.isNull() ? 0 : compare(a, b);
}

Scalar scalarOf(const Value& value) {
    return std::visit(
        [](const auto& v) -> Scalar {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return Scalar::null();
            } else if constexpr (std::is_same_v<T, bool>) {
                // Must precede the arithmetic branch: bool is an arithmetic type and true would
                // become 1 instead of -1.
                return truth(v);
            } else if constexpr (std::is_arithmetic_v<T>) {
                return Scalar::of(static_cast<double>(v));
            } else if constexpr (std::is_same_v<T, Currency>) {
                // Stored in ten-thousandths: 12500 is 1.25.
                return Scalar::of(static_cast<double>(v.tenThousandths) / 10000);
            } else if constexpr (std::is_same_v<T, DateTime>) {
                return Scalar::of(v.days);
            } else if constexpr (std::is_same_v<T, Decimal>) {
                // The nearest double, so digits beyond its precision are lost.
                return Scalar::of(std::strtod(v.digits.c_str(), nullptr));
            } else if constexpr (std::is_same_v<T, Guid>) {
                return Scalar::of(fromUtf8(formatGuid(v)));
            } else if constexpr (std::is_same_v<T, ExtendedDateTime>) {
                return Scalar::of(fromUtf8(formatExtendedDateTime(v).value_or(v.text)));
            } else if constexpr (std::is_same_v<T, Binary>) {
                // Binary data counts as empty text, not as Null.
                return Scalar::of(std::u16string());
            } else {
                // Whatever type is left must be one that Scalar::of accepts.
                return Scalar::of(v);
            }
        },
        value);
}

Rule::Rule(const std::u16string& text) : root_(parse(text)) {}

bool Rule::passes(const Record& record) const {
    const Scalar result = evaluate(*root_, record);
    // A text result that is no number throws rather than failing the rule.
    return result.isNull() || isTrue(result);
}

}  // namespace jet::expression
