#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jet::expression {

// A value while a rule is evaluated: Null, a number (booleans are -1 and 0, dates are days
// since 1899-12-30) or a text.
struct Scalar {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    double number = 0;
    std::u16string text;

    static Scalar null() { return {}; }
    static Scalar of(double n) { return {Kind::Number, n, {}}; }
    static Scalar of(std::u16string t) { return {Kind::Text, 0, std::move(t)}; }
    bool isNull() const { return kind == Kind::Null; }
};

struct Node;

// The value of a [field] by name, and of the column a column rule belongs to.
struct Record {
    std::function<Scalar(const std::u16string& name)> field;
    Scalar self;
};

// A validation rule in the forms people write (comparisons, And/Or/Not/Xor, Like, In, Between,
// Is [Not] Null, &, arithmetic, literals, [fields] and a few text functions). A column's rule
// may leave out its left operand (">0 And <100"): it is the column's value.
class Rule {
  public:
    // Error naming what is not understood when the text is outside those forms.
    explicit Rule(const std::u16string& text);
    ~Rule();
    Rule(Rule&&) noexcept;
    Rule& operator=(Rule&&) noexcept;

    // Null (not known) passes, as it does in Access; so does any value but 0.
    bool passes(const Record& record) const;

  private:
    std::unique_ptr<Node> root_;
};

// The [fields] and bare names an expression uses, as written, each once. Any function may be
// called in it; Error naming what is not understood otherwise.
std::vector<std::u16string> fieldsNamedIn(const std::u16string& text);

}  // namespace jet::expression
