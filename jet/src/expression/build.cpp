// The expression trees that other parsers than Rule's build.
#include "expression/node.h"
#include "jet/database.h"
#include "jet/value_text.h"

namespace jet::expression {
namespace {

// The order of args is a contract with evaluate, which finds operands by their index; op stays
// empty for the kinds that need no operator.
std::shared_ptr<Node> node(Node::Kind kind, std::vector<Tree> args, std::u16string op = {}) {
    auto made = std::make_shared<Node>();
    made->kind = kind;
    made->op = std::move(op);
    made->args = std::move(args);
    return made;
}

// Changes ASCII letters only; other characters stay as they are.
std::u16string upperText(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return text;
}

}  // namespace

Tree literal(Scalar value) {
    auto made = node(Node::Kind::Literal, {});
    made->value = std::move(value);
    return made;
}

Tree field(std::u16string name) {
    auto made = node(Node::Kind::Field, {});
    made->name = std::move(name);
    return made;
}

// The symbol is picked by the number of the enumerator, so Comparison must list its values in the
// order of kSymbols. The evaluator compares these exact spellings.
Tree compare(Comparison comparison, Tree left, Tree right) {
    static const char16_t* const kSymbols[] = {u"=", u"<>", u"<", u"<=", u">", u">="};
    return node(Node::Kind::Binary, {std::move(left), std::move(right)},
                kSymbols[static_cast<int>(comparison)]);
}

Tree logicalAnd(Tree left, Tree right) {
    return node(Node::Kind::Binary, {std::move(left), std::move(right)}, u"AND");
}

Tree logicalOr(Tree left, Tree right) {
    return node(Node::Kind::Binary, {std::move(left), std::move(right)}, u"OR");
}

Tree logicalNot(Tree operand) {
    return node(Node::Kind::Unary, {std::move(operand)}, u"NOT");
}

Tree like(Tree value, Tree pattern, Wildcards wildcards) {
    auto made = node(Node::Kind::Like, {std::move(value), std::move(pattern)});
    made->wildcards = wildcards;
    return made;
}

// The tested value goes in front, so args[0] is the value and the list starts at args[1], where
// evaluate begins its search.
Tree in(Tree value, std::vector<Tree> list) {
    list.insert(list.begin(), std::move(value));
    return node(Node::Kind::In, std::move(list));
}

Tree between(Tree value, Tree low, Tree high) {
    return node(Node::Kind::Between, {std::move(value), std::move(low), std::move(high)});
}

Tree isNull(Tree value) {
    return node(Node::Kind::IsNull, {std::move(value)});
}

// Checks the name and the number of arguments before a node exists, because the evaluator indexes
// the arguments without checking: Mid with one argument throws here. A name outside the table
// throws too.
Tree call(const std::u16string& name, std::vector<Tree> args) {
    static const struct {
        const char16_t* name;
        std::size_t least, most;
    } kFunctions[] = {{u"LEN", 1, 1},   {u"LEFT", 2, 2},  {u"RIGHT", 2, 2},  {u"MID", 2, 3},
                      {u"TRIM", 1, 1},  {u"LTRIM", 1, 1}, {u"RTRIM", 1, 1},  {u"UCASE", 1, 1},
                      {u"LCASE", 1, 1}, {u"INSTR", 2, 3}, {u"ISNULL", 1, 1}, {u"ISNUMERIC", 1, 1},
                      {u"NZ", 1, 2},    {u"DATE", 0, 0},  {u"NOW", 0, 0}};
    const std::u16string upper = upperText(name);
    for (const auto& function : kFunctions) {
        if (upper != function.name) continue;
        if (args.size() < function.least || args.size() > function.most) {
            throw Error(toUtf8(name) + " with " + std::to_string(args.size()) + " arguments");
        }
        auto made = node(Node::Kind::Call, std::move(args));
        // The evaluator looks functions up by their upper-case name, so "Left" is stored as LEFT;
        // the errors keep the caller's spelling.
        made->name = upper;
        return made;
    }
    throw Error("the function " + toUtf8(name));
}

}  // namespace jet::expression
