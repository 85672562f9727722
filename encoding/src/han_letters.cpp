/*
 * Gives a Han character its letter and its simplified form from the tables in accurate_data.h.
 * hanLetter and simplifiedHan share entryOf, whose one byte packs the letter with a flag bit; only
 * a set flag sends simplifiedHan on to the pair list. isHanCodePoint goes by block ranges alone,
 * so a yes from it promises no letter.
 */
#include "encoding/han_letters.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "accurate_data.h"

namespace encoding {

namespace {

// The quotient picks a page and the remainder a byte in it. Code points above the last one are
// turned away first, or they would index past the tables.
std::uint8_t entryOf(char32_t c) {
    if (c > detail::kLastHanCodePoint) return 0;
    return detail::kHanPages[detail::kHanPageOf[c / detail::kHanPageSize]]
                            [c % detail::kHanPageSize];
}

struct Block {
    char32_t first;
    char32_t last;
};

constexpr std::array<Block, 12> kHanBlocks = {{
    {0x3400, 0x4DBF},    // Extension A
    {0x4E00, 0x9FFF},    // URO
    {0xF900, 0xFAFF},    // compatibility ideographs
    {0x20000, 0x2A6DF},  // Extension B
    {0x2A700, 0x2B73F},  // Extension C
    {0x2B740, 0x2B81F},  // Extension D
    {0x2B820, 0x2CEAF},  // Extension E
    {0x2CEB0, 0x2EBEF},  // Extension F
    {0x2F800, 0x2FA1F},  // compatibility ideographs supplement
    {0x30000, 0x3134F},  // Extension G
    {0x31350, 0x323AF},  // Extension H
    {0x3007, 0x3007},    // 〇, which Unihan reads líng
}};

}  // namespace

char hanLetter(char32_t c) {
    return static_cast<char>(entryOf(c) & ~detail::kHasSimplified);
}

char32_t simplifiedHan(char32_t c) {
    if ((entryOf(c) & detail::kHasSimplified) == 0) return c;
    const auto* begin = detail::kSimplifiedPairs;
    const auto* end = begin + detail::kSimplifiedPairCount;
    // The binary search needs the pairs in ascending order of traditional; a flagged character
    // without a pair comes back unchanged.
    const auto* found = std::lower_bound(
        begin, end, c,
        [](const detail::SimplifiedPair& pair, char32_t key) { return pair.traditional < key; });
    return found != end && found->traditional == c ? found->simplified : c;
}

bool isHanCodePoint(char32_t c) {
    return std::any_of(kHanBlocks.begin(), kHanBlocks.end(),
                       [c](const Block& block) { return block.first <= c && c <= block.last; });
}

std::string_view unihanVersion() {
    return detail::kUnihanVersion;
}

}  // namespace encoding
