#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/expression.h"

namespace jet::expression {

struct Node {
    enum class Kind {
        Literal,  // value
        Field,    // name
        Self,     // the column the rule belongs to
        Unary,    // op, args[0]
        Binary,   // op, args[0], args[1]
        Between,  // args: value, low, high
        In,       // args: value, then the list
        IsNull,   // args[0]
        Like,     // args: value, pattern
        Call,     // name, args
    };
    Kind kind = Kind::Literal;
    std::u16string op;    // upper case for words: "AND", "MOD"; symbols as written
    std::u16string name;  // field name as written; function name in upper case
    Scalar value;
    bool negated = false;  // Not Between, Not In, Is Not Null, Not Like
    Wildcards wildcards = Wildcards::Jet;
    std::vector<Tree> args;
};

// Evaluate: the forms `evaluate` knows. FindFields: any function call as well, for an
// expression that is only searched for the fields it names.
enum class Purpose { Evaluate, FindFields };

// Throws Error on text outside the supported forms.
Tree parse(const std::u16string& text, Purpose purpose = Purpose::Evaluate);

Scalar evaluate(const Node& node, const Record& record);

}  // namespace jet::expression
