/*
 * Checks how UTF-8, UTF-16 and code page 936 text turns into initials when phrases, surnames and
 * user words decide between readings. Most tests give expectAll an AccurateInitials object and a
 * table of cases. Options are fixed when the object is made, so surname mode and user words each
 * get an object of their own. Some texts recur under different options to show which rule wins.
 */
#include "encoding/accurate_initials.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encoding/codepage936.h"

namespace {

using encoding::AccurateInitials;
using encoding::PhraseList;

// what only labels a failure; in and out are UTF-8 text and the expected letters.
struct Case {
    const char* what;
    const char* in;
    const char* out;
};

void expectAll(const AccurateInitials& initials, const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(initials.ofUtf8(c.in), c.out) << c.what << ": " << c.in;
}

// A phrase settles a character with several readings: 重 alone has the letter Z, but within 重庆 it
// gives C, hence CQ.
TEST(AccurateInitials, WhatTheDefaultRuleGetsWrong) {
    expectAll(AccurateInitials(), {
                                      {"level 2", "头孢克肟", "TBKW"},
                                      {"GBK only", "傷風感冒膠囊", "SFGMJN"},
                                      {"traditional", "中國", "ZG"},
                                      {"full width", "维生素Ｂ１２", "WSSB12"},
                                      {"Extension A", "刘䶮", "LY"},
                                      {"polyphone in a phrase", "重庆", "CQ"},
                                      {"polyphone in a phrase", "银行", "YH"},
                                      {"domain word", "阿胶", "EJ"},
                                      {"place", "单县", "SX"},
                                  });
}

// Dropped characters leave no placeholder. In the malformed case the first three bytes are a whole
// 胶, FF cannot occur in UTF-8 and E5 begins a sequence that the text cuts short, so only J
// remains.
TEST(AccurateInitials, TextRules) {
    expectAll(AccurateInitials(),
              {
                  {"empty", "", ""},
                  {"ASCII as typed, case kept", "Abc 1.5mg-x", "Abc 1.5mg-x"},
                  {"full-width forms and U+3000 as ASCII", "ＡＢ　ｃ１（２）", "AB c1(2)"},
                  {"emoji, symbols, kana, Greek dropped", "😀★カ①α胶囊", "JN"},
                  {"Extension B", "\xF0\xA0\x80\x81", "Q"},
                  {"compatibility ideograph as its canonical equivalent", "\xEF\xA4\x80", "Q"},
                  {"malformed UTF-8 dropped", "\xE8\x83\xB6\xFF\xE5", "J"},
              });
}

// In the tie, 银行 + 长 and 银 + 行长 are both two pieces. The longer first piece wins, giving YH + C
// and not Y + HZ.
TEST(AccurateInitials, PhrasesTakeTheFewestPieces) {
    expectAll(AccurateInitials(),
              {
                  {"alone", "行", "X"},
                  {"phrase inside a longer text", "中国建设银行股份有限公司", "ZGJSYHGFYXGS"},
                  {"longer phrase wins", "重组人干扰素", "CZRGRS"},
                  {"traditional phrase found by its simplified form", "重慶銀行", "CQYH"},
                  {"no phrase across ASCII", "银0行", "Y0X"},
                  {"ties go to the longer first piece", "银行长", "YHC"},
              });
}

// The surname reading applies at the start only: 单 gives S in 单田芳 but D in 李单.
TEST(AccurateInitials, SurnameMode) {
    const AccurateInitials surname({.surname = true, .userWords = {}});
    expectAll(surname, {
                           {"single", "单田芳", "STF"},
                           {"compound", "尉迟恭", "YCG"},
                           {"traditional", "單田芳", "STF"},
                           {"other surnames keep their letter", "张三", "ZS"},
                           {"only at the start", "李单", "LD"},
                           {"the surname is not part of a phrase", "长城", "CC"},
                       });
    // Without the mode the same texts read as words.
    expectAll(AccurateInitials(), {{"not a surname", "单田芳", "DTF"}, {"word", "尉迟恭", "WCG"}});
}

TEST(AccurateInitials, UserWordsWinWhereverTheyMatch) {
    // One word=letters pair per line, with # starting a comment. The letters are used as given, so
    // AAAA can only come from this list.
    const auto words = std::make_shared<PhraseList>(
        PhraseList::parse("# mine\n重庆=ZQ\n银=Q\n重庆银行=AAAA\n尉迟=WC\n", "mine.txt"));
    const AccurateInitials user({.surname = false, .userWords = words});
    expectAll(user, {
                        {"over the built-in phrase", "重庆市", "ZQS"},
                        {"longest first", "重庆银行", "AAAA"},
                        {"single character", "银子", "QZ"},
                        {"traditional text", "重慶", "ZQ"},
                        {"built-in phrases still fill the rest", "行长重庆", "HZZQ"},
                    });
    // Both rules match at the start here: the surname 尉迟 would give YC, but the user's WC goes
    // first.
    const AccurateInitials userSurname({.surname = true, .userWords = words});
    expectAll(userSurname, {{"over the surname", "尉迟恭", "WCG"}});
}

TEST(AccurateInitials, Utf16AndCodePage936In) {
    const AccurateInitials initials;
    // U+20001 takes two UTF-16 units, which must be joined to give the single letter Q.
    EXPECT_EQ(initials.of(u"长大\U00020001"), "ZDQ");
    // 傷風 in GBK, as a Jet 3 file holds it.
    EXPECT_EQ(initials.ofCp936("\x82\xFB\xEF\x4C"), "SF");
    EXPECT_EQ(initials.ofCp936(encoding::utf8ToCp936("中國人民醫院")), "ZGRMYY");
    // A high surrogate without its partner is dropped and its neighbours stay. The literal is
    // split because B would otherwise be read as a further digit of the hexadecimal escape.
    EXPECT_EQ(initials.of(std::u16string(u"A\xD800"
                                         u"B")),
              "AB");
}

}  // namespace
