// Text keys against keys Access wrote (measured in Access-made General and Chinese PRC files).
#include "index/index_keys.h"

#include <gtest/gtest.h>

#include "table/value_encoder.h"

namespace jet {
namespace {

std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

struct TextKey {
    std::u16string text;
    std::string key;  // hex, after the flag byte
};

const TextKey kTextKeys[] = {
    {u"MSysAccessObjects", "60 6b 76 6b 4a 4d 4d 51 6b 6b 64 4c 5b 51 4d 6d 6b 01 00"},
    {u"Admin", "4a 4f 60 59 62 01 00"},
    {u"admin", "4a 4f 60 59 62 01 00"},
    {u"@#$! 32", "26 0c 0e 09 07 3c 3a 01 00"},
    {u"one or two?", "64 62 51 07 64 69 07 6d 73 64 24 01 00"},
    {u"nav.prd_list_vip", "62 4a 71 1c 66 69 4f 2b 03 5e 59 6b 6d 2b 03 71 59 66 01 00"},
    {u"|0|36|321|", "2b 0b 36 2b 0b 3c 42 2b 0b 3c 3a 38 2b 0b 01 00"},
    {u"~Menu", "2b 0f 60 51 62 6f 01 00"},
    {u"AMXLJN0.25g", "4a 60 75 5e 5b 62 36 1c 3a 40 55 01 00"},
    {u"login.msg.code ", "5e 64 55 59 62 1c 60 6b 55 1c 4d 64 4f 51 01 00"},  // trailing blank
    {u" ", "01 00"},
    {u"", "01 00"},
    {u"\u0003DirData", "4f 59 69 4f 4a 6d 4a 01 01 01 01 80 07 06 05 00"},
    {u"'''''''",
     "01 01 01 01 80 07 06 80 80 07 06 80 80 07 06 80 80 07 06 80 80 07 06 80 80 07 06 "
     "80 80 07 06 80 00"},
};

TEST(GeneralLegacyTextKey, EqualsWhatAccessWrote) {
    for (const TextKey& c : kTextKeys) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const auto key = generalLegacyTextKey(c.text);
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, hex(c.key + " "));
    }
}

// Hyphens are placed by the count of inline-coded characters before them (the measured key's
// end, as Access wrote it for this GUID name).
TEST(GeneralLegacyTextKey, PlacesHyphensInTheUnprintableSection) {
    const auto key = generalLegacyTextKey(u"{8CC47427-0B35-11D4-A7F8-005004B27B4B}");
    ASSERT_TRUE(key);
    const auto tail = hex("2b 0d 01 01 01 01 80 2b 06 82 80 3b 06 82 80 4b 06 82 80 5b 06 82 00 ");
    ASSERT_GE(key->size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), key->end() - std::ptrdiff_t(tail.size())));
}

// Under ACE ß sorts as "ss" and takes two places in the counts that place the hyphens and the
// umlaut's extra byte (keys of Northwind's product and supplier names, as Access 2007 wrote them;
// Jet 4 counts it once, see testUnicodeCompV2003.mdb in index_keys_fixture_test.cpp).
TEST(GeneralLegacyTextKey, AceCountsSharpSAsTwoLetters) {
    const TextKey cases[] = {
        {u"NuNuCa Nu\u00df-Nougat-Creme",
         "62 6f 62 6f 4d 4a 07 62 6f 6b 6b 62 64 6f 55 4a 6d 4d 69 51 60 51 01 01 01 01 80 33 06 "
         "82 "
         "80 4b 06 82 00"},
        {u"Plutzer Lebensmittelgro\u00dfm\u00e4rkte AG",
         "66 5e 6f 6d 78 51 69 07 5e 51 4c 51 62 6b 60 59 6d 6d 51 5e 55 69 64 6b 6b 60 4a 69 5c "
         "6d "
         "51 07 4a 55 01 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 "
         "02 "
         "02 13 00"},
    };
    for (const TextKey& c : cases) {
        const auto key = aceGeneralLegacyTextKey(c.text);
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, hex(c.key + " "));
        EXPECT_NE(generalLegacyTextKey(c.text), key);
    }
}

// Letters that sort as two and were met in no key that counts places after them: such a key is
// not guessed, while one that needs no count is known.
TEST(GeneralLegacyTextKey, RefusesCountsAfterTwoLetterCharactersNotMet) {
    for (const std::u16string& text :
         {std::u16string(u"\u0153\u00e4"), std::u16string(u"\ufb01-")}) {
        EXPECT_FALSE(generalLegacyTextKey(text));
        EXPECT_FALSE(aceGeneralLegacyTextKey(text));
        EXPECT_FALSE(generalTextKey(text));
    }
    for (const std::u16string& text : {std::u16string(u"\u00e6-x"), std::u16string(u"\u00df-x")}) {
        EXPECT_TRUE(generalLegacyTextKey(text));
        EXPECT_FALSE(generalTextKey(text));
    }
    EXPECT_FALSE(aceGeneralLegacyTextKey(u"\u00e6-x"));
    EXPECT_EQ(aceGeneralLegacyTextKey(u"\u0153x"), aceGeneralLegacyTextKey(u"oex"));
}

// Surrogates have no code in the table; U+0000 is no text; modifiers (U+0301) were never met.
TEST(GeneralLegacyTextKey, RefusesCharactersOfUnknownCode) {
    for (const std::u16string& text :
         {std::u16string(u"\U0001F600"), std::u16string{u'a', char16_t{0xD800}, u'b'},
          std::u16string(u"a\0b", 3), std::u16string(u"e\u0301")}) {
        EXPECT_FALSE(generalLegacyTextKey(text));
    }
}

// Chinese PRC codes Han in an order of its own: only its ASCII is given.
TEST(IndexKey, ChinesePrcTextOnlyOfAscii) {
    TableDefinition table;
    table.columns.push_back({});
    table.columns[0].column = Column{"col", ColumnType::Text, 1};
    table.columns[0].sortOrder = {2052, 0};
    RealIndexDefinition index;
    index.columns.push_back({1, true});
    EXPECT_EQ(encodeIndexKey(kJet4Layout, table, index, {std::u16string(u"Admin")}, "ix_col"),
              hex("7f 4a 4f 60 59 62 01 00 "));
    for (const std::u16string& text : {std::u16string(u"\u963f"), std::u16string(u"caf\u00e9"),
                                       std::u16string(u"tab\t"), std::u16string(u"\u007f")}) {
        EXPECT_THROW(encodeIndexKey(kJet4Layout, table, index, {text}, "ix_col"), Error);
    }
}

TEST(General97TextKey, RefusesCharactersOfUnknownCode) {
    for (const std::u16string& text :
         {std::u16string(u"caf\u00e9"), std::u16string(u"\u001a"), std::u16string(u"a\0b", 3)}) {
        EXPECT_FALSE(general97TextKey(text));
    }
}

// Kinds of key no file Access wrote shows us are refused, naming the index.
TEST(IndexKey, RefusesKindsNotMetInAccessFiles) {
    struct Case {
        const char* what;
        ColumnType type;
        SortOrder order;
        bool ascending;
        Value value;
    };
    const Case cases[] = {
        {"descending General Legacy text", ColumnType::Text, {1033, 0}, false, u"abc"},
        {"descending General text", ColumnType::Text, {1033, 1}, false, u"abc"},
        {"a sort order of no known codes", ColumnType::Text, {1036, 0}, true, u"abc"},
        {"large numbers", ColumnType::BigInt, {}, true, std::int64_t{5}},
        {"decimal numbers", ColumnType::Numeric, {}, true, Decimal{"1.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableDefinition table;
        table.columns.push_back({});
        table.columns[0].column = Column{"col", c.type, 1};
        table.columns[0].sortOrder = c.order;
        RealIndexDefinition index;
        index.columns.push_back({1, c.ascending});
        try {
            encodeIndexKey(kJet4Layout, table, index, {c.value}, "ix_col");
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("index ix_col"), std::string::npos) << e.what();
        }
    }
}

TEST(Jet4Text, IsCompressedAsAccessDoes) {
    struct Case {
        std::u16string text;
        bool compressible;
        std::string stored;
    };
    const Case cases[] = {
        {u"ABC", true, "ff fe 41 42 43"},
        {u"AB", true, "41 00 42 00"},                             // shorter than 3 characters
        {u"ABC", false, "41 00 42 00 43 00"},                     // the column does not allow it
        {u"\u00e9t\u00e9", true, "ff fe e9 74 e9"},               // U+00FF and below
        {u"A\u4e2dB", true, "41 00 2d 4e 42 00"},                 // a character above U+00FF
        {std::u16string(u"a\0b", 3), true, "61 00 00 00 62 00"},  // U+0000
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeJet4Text(c.text, c.compressible), hex(c.stored + " ")) << c.stored;
    }
    EXPECT_EQ(encodeJet4Text(std::u16string(1025, u'a'), true).size(), 2050u);
}

}  // namespace
}  // namespace jet
