// Jet 4 rows rebuilt with one text column replaced: the row a fill writes. One change takes a
// path of its own; the same change given twice takes the general one, and both must build the
// same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "table/row_builder.h"

namespace jet {
namespace {

ColumnDefinition column(int number, ColumnType type, bool fixed, int varIndex, int fixedOffset) {
    ColumnDefinition c;
    c.column.name = "c" + std::to_string(number);
    c.column.type = type;
    c.column.number = number;
    c.column.fixedLength = fixed;
    c.column.size = fixed ? 4 : 100;
    c.varIndex = varIndex;
    c.fixedOffset = fixedOffset;
    return c;
}

// A long (column 0) and three texts (columns 1 to 3).
TableDefinition table() {
    TableDefinition t;
    t.columns = {column(0, ColumnType::Long, true, 0, 0), column(1, ColumnType::Text, false, 0, 0),
                 column(2, ColumnType::Text, false, 1, 0),
                 column(3, ColumnType::Text, false, 2, 0)};
    t.maxColumns = 4;
    t.varColumnCount = 3;
    return t;
}

// A stored Jet 4 row: column count, the long, the texts (NULL when absent), `gap` zero bytes
// before the trailer, then end of data, offsets (last first), count and a null mask of
// one byte.
std::vector<std::uint8_t> storedRow(const std::vector<std::optional<std::string>>& texts,
                                    std::size_t gap = 0) {
    std::vector<std::uint8_t> row = {4, 0, 0x2A, 0, 0, 0};
    std::vector<std::size_t> offsets;
    std::uint8_t mask = 0x01;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        offsets.push_back(row.size());
        if (!texts[i]) continue;
        mask |= static_cast<std::uint8_t>(1u << (i + 1));
        row.insert(row.end(), texts[i]->begin(), texts[i]->end());
    }
    const std::size_t end = row.size();
    row.insert(row.end(), gap, 0);
    const auto put16 = [&row](std::size_t value) {
        row.push_back(static_cast<std::uint8_t>(value));
        row.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    put16(end);
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) put16(*it);
    put16(texts.size());
    row.push_back(mask);
    return row;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> stored;
    int column;                        // 1 to 3
    std::optional<std::string> value;  // NULL when absent
    std::size_t minimumSize = 0;
};

TEST(RowRebuilder, OneTextColumnReplacedBuildsTheRowOfTheGeneralPath) {
    const TableDefinition definition = table();
    const std::vector<std::optional<std::string>> abc = {"alpha", "bb", "cccc"};
    const std::vector<Case> cases = {
        {"first column, longer", storedRow(abc), 1, "ALPHABET"},
        {"middle column, shorter", storedRow(abc), 2, "b"},
        {"last column, emptied", storedRow(abc), 3, ""},
        {"set to NULL", storedRow(abc), 2, std::nullopt},
        {"a NULL column given a value", storedRow({"alpha", std::nullopt, "cccc"}), 2, "new"},
        {"a row padded before its trailer", storedRow(abc, 7), 1, "x"},
        {"padded to its old size", storedRow(abc), 1, "x", storedRow(abc).size()},
    };
    for (const Case& c : cases) {
        RowRebuilder one(kJet4Layout, definition), general(kJet4Layout, definition);
        const EncodedChange change{
            &definition.columns[static_cast<std::size_t>(c.column)],
            EncodedValue{c.value.has_value(),
                         c.value ? std::vector<std::uint8_t>(c.value->begin(), c.value->end())
                                 : std::vector<std::uint8_t>{}}};
        const std::vector<EncodedChange> once = {change}, twice = {change, change};
        const Bytes built = one.rebuild(c.stored, once, c.minimumSize);
        const Bytes expected = general.rebuild(c.stored, twice, c.minimumSize);
        ASSERT_TRUE(std::equal(built.begin(), built.end(), expected.begin(), expected.end()))
            << c.name;

        const RowLayout row = parseRow(kJet4Layout, built, true);
        const RowLayout before = parseRow(kJet4Layout, c.stored, true);
        EXPECT_EQ(row.present(c.column), c.value.has_value()) << c.name;
        for (int i = 0; i < 3; ++i) {
            const Bytes field = row.varField(i);
            const std::string text(field.begin(), field.end());
            const Bytes old = before.varField(i);
            EXPECT_EQ(text, i + 1 == c.column ? c.value.value_or("")
                                              : std::string(old.begin(), old.end()))
                << c.name << ", column " << i + 1;
        }
        EXPECT_GE(built.size(), c.minimumSize) << c.name;
    }
}

// A damaged row is refused by both paths with the same message.
TEST(RowRebuilder, OneTextColumnReplacedRefusesADamagedRowAsTheGeneralPathDoes) {
    const TableDefinition definition = table();
    std::vector<std::uint8_t> damaged = storedRow({"alpha", "bb", "cccc"});
    damaged[damaged.size() - 5] = 0xF0;  // the first column's offset, far past the data
    const EncodedChange change{&definition.columns[2], EncodedValue{true, {'x'}}};
    const std::vector<EncodedChange> once = {change}, twice = {change, change};
    const auto message = [&](const std::vector<EncodedChange>& changes) {
        RowRebuilder rebuilder(kJet4Layout, definition);
        try {
            rebuilder.rebuild(damaged, changes, 0);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message(once), "no error");
    EXPECT_EQ(message(once), message(twice));
}

}  // namespace
}  // namespace jet
