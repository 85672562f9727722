#pragma once

#include <cstddef>
#include <string>

namespace jet::testing {

// A text of its own for `row`, of `length` characters (at least its digits), whose index key
// takes about two bytes a character: rows' keys share long beginnings and differ early enough
// to keep them apart.
inline std::u16string longName(std::size_t row, std::size_t length) {
    std::u16string out;
    for (const char digit : std::to_string(1000 + row)) out.push_back(char16_t(digit));
    while (out.size() < length) {
        out.push_back(out.size() % 2 ? u'-' : char16_t(u'A' + (row * 7 + out.size()) % 26));
    }
    return out;
}

}  // namespace jet::testing
