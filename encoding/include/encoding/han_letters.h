#pragma once

#include <string_view>

namespace encoding {

// The first letter of a Han character's pinyin when it stands alone ('A' to 'Z'), from Unihan
// with a reviewed list of overrides; 0 for any other code point and for the Han characters
// Unihan gives no reading.
char hanLetter(char32_t c);

// The simplified form of a traditional character (Unihan's kSimplifiedVariant), else c itself.
char32_t simplifiedHan(char32_t c);

// True for the code points of the Han ideograph blocks: URO, Extensions A to H and the
// compatibility ideographs, whether or not a letter is known for them.
bool isHanCodePoint(char32_t c);

// The Unicode version of the Unihan data the letters come from.
std::string_view unihanVersion();

}  // namespace encoding
