#pragma once

#include <string>
#include <vector>

namespace jet::expression {

// The [fields] and bare names an expression uses, as written, each once. Any function may be
// called in it; Error naming what is not understood otherwise.
std::vector<std::u16string> fieldsNamedIn(const std::u16string& text);

}  // namespace jet::expression
