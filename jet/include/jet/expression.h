#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/value.h"

// Jet's expressions, as validation rules and the conditions of a statement's "where" write
// them, and their evaluation under Access's rules: Null propagates through comparisons, And,
// Or and Not; True is -1 and False 0; text compares without regard to the letter case of Latin
// letters; a text meets a number only when it is one. Evaluation errors are jet::Error.
namespace jet::expression {

// A value while an expression is evaluated: Null, a number (booleans are -1 and 0, dates are
// days since 1899-12-30) or a text.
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

// A column's value as an expression sees it. GUIDs are their {text}; binary data is an empty
// text, so that only Is Null tells anything of it.
Scalar scalarOf(const Value& value);

// The value of a [field] by name, and of the column a column rule belongs to.
struct Record {
    std::function<Scalar(const std::u16string& name)> field;
    Scalar self;
};

struct Node;
// An expression's tree: built by Rule's parser or by the functions below, never changed.
using Tree = std::shared_ptr<const Node>;

Tree literal(Scalar value);
Tree field(std::u16string name);
enum class Comparison { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
Tree compare(Comparison comparison, Tree left, Tree right);
Tree logicalAnd(Tree left, Tree right);
Tree logicalOr(Tree left, Tree right);
Tree logicalNot(Tree operand);
// Jet's wildcards (* ? # [a-z] [!a-z]); AnsiToo adds % and _, as a statement through OLE DB
// takes them.
enum class Wildcards { Jet, AnsiToo };
Tree like(Tree value, Tree pattern, Wildcards wildcards);
Tree in(Tree value, std::vector<Tree> list);
Tree between(Tree value, Tree low, Tree high);
Tree isNull(Tree value);
// One of the functions Rule takes (Len, Left, Right, Mid, Trim, LTrim, RTrim, UCase, LCase,
// InStr, IsNull, IsNumeric, Nz, Date, Now), by its name in any letter case; Error for another
// name or another number of arguments.
Tree call(const std::u16string& name, std::vector<Tree> args);

Scalar evaluate(const Tree& tree, const Record& record);

// What a condition keeps: a result that is neither Null nor False. Error for a text that is
// no number.
bool holds(const Scalar& result);

// The order of "order by": Null first, then numbers, then text; negative, zero or positive.
int sortOrder(const Scalar& a, const Scalar& b);

// A validation rule in the forms people write (comparisons, And/Or/Not/Xor, Like, In, Between,
// Is [Not] Null, &, arithmetic, literals, [fields] and the functions above). A column's rule
// may leave out its left operand (">0 And <100"): it is the column's value.
class Rule {
  public:
    // Error naming what is not understood when the text is outside those forms.
    explicit Rule(const std::u16string& text);

    // Null (not known) passes, as it does in Access; so does any value but 0.
    bool passes(const Record& record) const;

  private:
    Tree root_;
};

}  // namespace jet::expression
