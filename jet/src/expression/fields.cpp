/*
 * Parses an expression and walks its tree depth first, collecting each field name where it first
 * appears; names are compared exactly, so spellings that differ in letter case are both kept.
 */
#include <algorithm>

#include "expression/fields.h"

#include "expression/node.h"

namespace jet::expression {
namespace {

void collectFields(const Node& node, std::vector<std::u16string>& names) {
    if (node.kind == Node::Kind::Field &&
        std::find(names.begin(), names.end(), node.name) == names.end()) {
        names.push_back(node.name);
    }
    for (const auto& arg : node.args) collectFields(*arg, names);
}

}  // namespace

std::vector<std::u16string> fieldsNamedIn(const std::u16string& text) {
    std::vector<std::u16string> names;
    collectFields(*parse(text, Purpose::FindFields), names);
    return names;
}

}  // namespace jet::expression
