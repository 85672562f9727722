// Row layouts built by hand: Jet 3 jump tables and Jet 4 trailers.
#include <gtest/gtest.h>

#include "table/row_codec.h"
#include "table/text_codec.h"
#include "table/value_decoder.h"

namespace jet {
namespace {

// A Jet 3 row of two variable columns (no fixed ones): data, then the trailer written from the
// end: null mask, variable column count, jump table, offsets (column 0 last), end of data.
std::vector<std::uint8_t> jet3Row(std::size_t firstLength, std::size_t secondLength,
                                  const std::vector<std::uint8_t>& jumps) {
    std::vector<std::uint8_t> row = {2};
    row.insert(row.end(), firstLength, 'a');
    row.insert(row.end(), secondLength, 'b');
    const std::size_t eod = row.size();
    row.push_back(static_cast<std::uint8_t>(eod));
    row.push_back(static_cast<std::uint8_t>(1 + firstLength));
    row.push_back(1);
    row.insert(row.end(), jumps.rbegin(), jumps.rend());
    row.push_back(2);     // variable columns
    row.push_back(0x03);  // both present
    return row;
}

struct JumpCase {
    const char* name;
    std::size_t firstLength;
    std::size_t secondLength;
    std::vector<std::uint8_t> jumps;
    std::vector<std::size_t> offsets;
};

TEST(Jet3Row, JumpTablesCarryOffsetsPast256) {
    const std::vector<JumpCase> cases = {
        {"short row, no jump table", 10, 5, {}, {1, 11, 16}},
        {"end of data past 256", 250, 20, {2}, {1, 251, 271}},
        {"second column past 256", 260, 20, {1}, {1, 261, 281}},
        {"placeholder jump when the offsets start below 256", 246, 4, {0xFF}, {1, 247, 251}},
    };
    for (const JumpCase& c : cases) {
        const std::vector<std::uint8_t> bytes = jet3Row(c.firstLength, c.secondLength, c.jumps);
        const RowLayout row = parseRow(kJet3Layout, bytes, true);
        EXPECT_EQ(row.varOffsets, c.offsets) << c.name;
        EXPECT_EQ(row.varField(0).size(), c.firstLength) << c.name;
        EXPECT_EQ(row.varField(1).size(), c.secondLength) << c.name;
        EXPECT_EQ(row.varField(1)[0], 'b') << c.name;
    }
}

TEST(Jet4Row, OffsetsNullMaskAndRowsWithoutVariableColumns) {
    // Two columns: a fixed long (col 0) and a text (col 1), both present.
    const std::vector<std::uint8_t> withText = {2, 0,  7, 0, 0, 0, 'h', 0,   'i',
                                                0, 10, 0, 6, 0, 1, 0,   0x03};
    const RowLayout row = parseRow(kJet4Layout, withText, true);
    EXPECT_EQ(row.varOffsets, (std::vector<std::size_t>{6, 10}));
    EXPECT_EQ(row.fixedField(0, 4)[0], 7);
    EXPECT_TRUE(row.present(0) && row.present(1) && !row.present(2));
    // A variable offset past the row's data is an error, not a read out of bounds.
    std::vector<std::uint8_t> broken = withText;
    broken[10] = 200;
    EXPECT_THROW(parseRow(kJet4Layout, broken, true).varField(0), Error);
}

// Rows of tables without variable columns end at the fixed area: the byte before the null mask
// is data (here a Single's high byte), not a variable column count.
TEST(Row, TablesWithoutVariableColumnsCarryNoCount) {
    struct Case {
        const char* name;
        const FormatLayout& layout;
        std::vector<std::uint8_t> bytes;
        std::size_t fixedStart;
    };
    const Case cases[] = {
        {"Jet 3", kJet3Layout, {1, 0xFF, 0xFF, 0x7F, 0x7F, 0x01}, 1},
        {"Jet 4", kJet4Layout, {1, 0, 0xFF, 0xFF, 0x7F, 0x7F, 0x01}, 2},
    };
    for (const Case& c : cases) {
        const RowLayout row = parseRow(c.layout, c.bytes, false);
        EXPECT_EQ(row.varCount(), 0) << c.name;
        EXPECT_EQ(row.nullMaskStart, c.bytes.size() - 1) << c.name;
        EXPECT_EQ(row.fixedField(0, 4)[3], 0x7F) << c.name;
        EXPECT_TRUE(row.present(0)) << c.name;
    }
}

// Types no fixture holds: a fixed BIGINT and a variable BINARY, decoded from a row by hand.
TEST(Jet4Row, BigIntAndBinaryValues) {
    const std::vector<std::uint8_t> bytes = {2,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 13,
                                             0,    10,   0,    1,    0,    0x03};
    ColumnDefinition bigInt;
    bigInt.column.type = ColumnType::BigInt;
    bigInt.column.number = 0;
    bigInt.column.fixedLength = true;
    ColumnDefinition binary;
    binary.column.type = ColumnType::Binary;
    binary.column.number = 1;
    binary.varIndex = 0;
    Pager pager(
        Storage::system(),
        Storage::system().open(std::string(SHOUPIN_TEST_DATA) + "/ypml.mdb", OpenMode::Read), 4096);
    TextCodec text(Format::Jet4, 1252);
    ValueDecoder values(pager, kJet4Layout, text);
    const RowLayout row = parseRow(kJet4Layout, bytes, true);
    EXPECT_EQ(values.decode(row, bigInt), Value(std::int64_t{-2}));
    EXPECT_EQ(values.decode(row, binary), Value(Binary{0xAA, 0xBB, 0xCC}));
}

// Jet 4 text by hand: plain UCS-2LE, and compressed text whose 0x00 bytes toggle between one
// and two bytes a character. Each case is decoded into a buffer still holding the one before,
// as a scan's buffer does.
TEST(Jet4Text, CompressedRunsTogglesAndCutOffEnds) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stored;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain", {'h', 0, 'i', 0, 0x2D, 0x4E}, u"hi\u4E2D"},
        {"plain, an odd byte at the end", {'h', 0, 'i'}, u"h"},
        {"compressed, nothing in it", {0xFF, 0xFE}, u""},
        {"compressed ASCII", {0xFF, 0xFE, 'a', 'b', 'c'}, u"abc"},
        {"a run of two-byte characters between one-byte ones",
         {0xFF, 0xFE, 'a', 0, 0x2D, 0x4E, 0x87, 0x65, 0, 'b'},
         u"a\u4E2D\u6587b"},
        {"two toggles in a row", {0xFF, 0xFE, 0, 0, 'x'}, u"x"},
        {"half a two-byte character at the end", {0xFF, 0xFE, 0, 0x2D, 0x4E, 0x41}, u"\u4E2D"},
        {"a zero byte where a two-byte character starts toggles back",
         {0xFF, 0xFE, 0, 0x2D, 0x4E, 0, 'y'},
         u"\u4E2Dy"},
    };
    std::u16string decoded = u"left over from an earlier row";
    for (const Case& c : cases) {
        decodeJet4Text(c.stored, decoded);
        EXPECT_EQ(decoded, c.text) << c.name;
    }
}

}  // namespace
}  // namespace jet
