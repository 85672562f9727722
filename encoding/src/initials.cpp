#include "encoding/initials.h"

namespace encoding {
namespace {

constexpr unsigned kHighByte = 0xA0;

// Filled range by range, the last row first, so that where rows overlap the first one wins and
// a lookup gives what a scan of InitialRanges gives. Walking the ranges rather than every pair
// keeps the work within what compilers allow a constant evaluation (clang stops at a million
// steps); evaluated by the compiler, the table is constant data.
constexpr std::array<char, 65536> buildLetterByPair() {
    std::array<char, 65536> letters{};
    for (std::size_t row = InitialRanges.size(); row-- > 0;) {
        for (int code = InitialRanges[row].Low; code <= InitialRanges[row].High; ++code) {
            // A code is area * 100 + position, both counted from the first high byte.
            const unsigned area = static_cast<unsigned>(code / 100);
            const unsigned position = static_cast<unsigned>(code % 100);
            if (area + kHighByte > 0xFF || position + kHighByte > 0xFF) continue;
            letters[(position + kHighByte) << 8 | (area + kHighByte)] =
                static_cast<char>('A' + row);
        }
    }
    return letters;
}

}  // namespace

namespace detail {
constinit const std::array<char, 65536> kLetterByPair = buildLetterByPair();
}  // namespace detail

}  // namespace encoding
