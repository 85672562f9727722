/*
 * Checks the conversions between code page 936 and UTF-8 or UTF-16, including what stands in for
 * characters and bytes that have no counterpart.
 */
#include "encoding/codepage936.h"

#include <gtest/gtest.h>

#include "encoding/initials.h"

namespace {

using namespace encoding;

TEST(CodePage936, RoundTripsChineseAndTheEuroAsWindowsDoes) {
    EXPECT_EQ(utf8ToCp936("阿莫西林"), "\xB0\xA2\xC4\xAA\xCE\xF7\xC1\xD6");
    // The euro is the single byte 80. The literal is split so that the 5 does not join the escape.
    EXPECT_EQ(utf8ToCp936("€5"),
              "\x80"
              "5");
    EXPECT_EQ(cp936ToUtf8("\xB0\xA2\x80"), "阿€");
    EXPECT_EQ(cp936ToUtf16("\xD2\xF8\xD0\xD0"), u"银行");
    EXPECT_EQ(utf16ToCp936(u"银行A"),
              "\xD2\xF8\xD0\xD0"
              "A");
}

TEST(CodePage936, UnmappableCharactersBecomeOneQuestionMark) {
    // The emoji is four bytes in UTF-8 and two units in UTF-16, yet gives one question mark either
    // way.
    EXPECT_EQ(utf8ToCp936("感😀粒"), utf8ToCp936("感") + "?" + utf8ToCp936("粒"));
    EXPECT_EQ(utf16ToCp936(u"a😀b"), "a?b");
    EXPECT_EQ(utf16ToCp936(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
    EXPECT_EQ(utf8ToCp936("a\xFF"
                          "b"),
              "a?b");
}

TEST(CodePage936, MalformedBytesBecomeReplacementCharacters) {
    // What the encoder makes of 中國人 and 樂山: pairs out of step with the characters.
    EXPECT_EQ(cp936ToUtf8(GetInitials(utf8ToCp936("中國人"))), "Z囁");
    // The encoder leaves 98 46 BD: the first two bytes form 楩, and BD is a lead byte with nothing
    // after it.
    EXPECT_EQ(cp936ToUtf8(GetInitials(utf8ToCp936("樂山"))), "楩\xEF\xBF\xBD");
    EXPECT_EQ(cp936ToUtf16("\xBD"), u"\uFFFD");
}

}  // namespace
