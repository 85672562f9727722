#include "encoding/initials.h"

namespace encoding {
namespace {

constexpr unsigned kHighByte = 0xA0;

// Built from the rows in order, first match winning, so a lookup gives what a scan of
// InitialRanges gives; evaluated by the compiler, so the table is constant data.
constexpr std::array<char, 65536> buildLetterByPair() {
    std::array<char, 65536> letters{};
    for (unsigned b1 = kHighByte; b1 < 256; ++b1) {
        for (unsigned b2 = kHighByte; b2 < 256; ++b2) {
            const int code = static_cast<int>((b1 - kHighByte) * 100 + (b2 - kHighByte));
            for (std::size_t row = 0; row < InitialRanges.size(); ++row) {
                if (InitialRanges[row].Low <= code && code <= InitialRanges[row].High) {
                    letters[b1 << 8 | b2] = static_cast<char>('A' + row);
                    break;
                }
            }
        }
    }
    return letters;
}

}  // namespace

namespace detail {
constinit const std::array<char, 65536> kLetterByPair = buildLetterByPair();
}  // namespace detail

}  // namespace encoding
