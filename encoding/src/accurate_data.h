#pragma once

#include <cstddef>
#include <cstdint>

// The data that encoding/tools/make_tables.py generates at build time.
namespace encoding::detail {

struct SimplifiedPair {
    char32_t traditional;
    char32_t simplified;
};

// Set in a page entry when the character has a different simplified form.
inline constexpr std::uint8_t kHasSimplified = 0x80;
inline constexpr std::size_t kHanPageSize = 256;
inline constexpr char32_t kLastHanCodePoint = 0x323AF;

extern const char kUnihanVersion[];
// The page of each block of 256 code points, up to kLastHanCodePoint.
extern const std::uint16_t kHanPageOf[kLastHanCodePoint / kHanPageSize + 1];
// Each entry: the capital letter, or 0 for none, with kHasSimplified.
extern const std::uint8_t kHanPages[][kHanPageSize];
extern const std::size_t kSimplifiedPairCount;
// Sorted by traditional code point.
extern const SimplifiedPair kSimplifiedPairs[];
// "phrase=CODE" lines of encoding/data/phrases.txt and surnames.txt.
extern const char kPhraseList[];
extern const char kSurnameList[];

}  // namespace encoding::detail
