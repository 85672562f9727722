#include "encoding/han_letters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A change to the generated table, from a new Unihan or a new override, shows here first;
// update the numbers deliberately, with the reason in the commit.
TEST(HanLetters, TheTableIsTheOneOfUnihan15WithOurOverrides) {
    EXPECT_EQ(encoding::unihanVersion(), "15.0.0");
    std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a over every code point's letter
    std::size_t withLetter = 0;
    for (char32_t c = 0; c <= 0x323AF; ++c) {
        const char letter = encoding::hanLetter(c);
        hash = (hash ^ static_cast<unsigned char>(letter)) * 0x100000001B3ULL;
        withLetter += letter != 0;
    }
    EXPECT_EQ(withLetter, 44980u);
    EXPECT_EQ(hash, 7924011296731194015ULL);
}

TEST(HanLetters, LettersOfKnownCharacters) {
    struct Known {
        char32_t c;
        char letter;
    };
    for (const Known& k :
         {Known{U'长', 'C'}, Known{U'長', 'C'}, Known{U'重', 'Z'}, Known{U'䶮', 'Y'},
          Known{U'\U00020000', 'H'}, Known{U'〇', 'L'}, Known{U'A', 0}, Known{U'あ', 0}}) {
        EXPECT_EQ(encoding::hanLetter(k.c), k.letter) << static_cast<std::uint32_t>(k.c);
    }
    EXPECT_EQ(encoding::simplifiedHan(U'國'), U'国');
    EXPECT_EQ(encoding::simplifiedHan(U'国'), U'国');
    EXPECT_TRUE(encoding::isHanCodePoint(U'\U00031350'));
    EXPECT_FALSE(encoding::isHanCodePoint(U'ア'));
}

}  // namespace
