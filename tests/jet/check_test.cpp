// Our check finds each kind of damage, saying what and where, on copies damaged on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "jet/database.h"
#include "temp_dir.h"
#include "test_files.h"

namespace jet {
namespace {

constexpr std::size_t kPageSize = 4096;  // the fixtures are Jet 4

void patch(const std::string& path, std::size_t offset, std::uint8_t value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(value));
}

std::uint8_t byteAt(const std::string& path, std::size_t offset) {
    return test::readBytes(path).at(offset);
}

std::size_t slotOffset(RowId row) {
    return row.page * kPageSize + 14 + 2 * row.slot;
}

std::size_t rowStart(const std::string& path, RowId row) {
    const std::size_t at = slotOffset(row);
    return row.page * kPageSize + ((byteAt(path, at) | (byteAt(path, at + 1) << 8)) & 0x1FFF);
}

// Counts one row more in the definition of the table whose first row is `first`.
void overstateRowCount(const std::string& path, RowId first) {
    const std::size_t tdef =
        byteAt(path, first.page * kPageSize + 4) | (byteAt(path, first.page * kPageSize + 5) << 8);
    patch(path, tdef * kPageSize + 16, byteAt(path, tdef * kPageSize + 16) + 1);
}

// Replaces every place `from` is stored in the file (one at least).
void patchText(const std::string& path, const std::string& from, const std::string& to) {
    const auto bytes = test::readBytes(path);
    auto found = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(found, bytes.end());
    for (; found != bytes.end();
         found = std::search(found + 1, bytes.end(), from.begin(), from.end())) {
        for (std::size_t i = 0; i < to.size(); ++i) {
            patch(path, static_cast<std::size_t>(found - bytes.begin()) + i,
                  static_cast<std::uint8_t>(to[i]));
        }
    }
}

struct Damage {
    const char* name;
    const char* file;
    // Damages the file, given its first row.
    std::function<void(const std::string& path, RowId first)> apply;
    const char* fault;  // a part of the fault's text
};

const Damage kDamages[] = {
    {"FreeSpaceMisstated", "ypml.mdb",
     [](const std::string& path, RowId first) {
         patch(path, first.page * kPageSize + 2, byteAt(path, first.page * kPageSize + 2) ^ 4);
     },
     "bytes free"},
    {"RowNeitherLiveNorDeleted", "ypml.mdb",
     [](const std::string& path, RowId first) {
         patch(path, slotOffset(first) + 1, byteAt(path, slotOffset(first) + 1) | 0x80);
     },
     "no row points at"},
    {"KeyNotTheRowsValue", "indexed.mdb",
     [](const std::string& path, RowId first) {
         // The id column (Long, primary key) is the first fixed value of the row.
         const std::size_t id = rowStart(path, first) + 2;
         patch(path, id, byteAt(path, id) ^ 0x40);
     },
     "does not hold the key"},
    // types.mdb keeps its memo_src values of 300 and more characters on pages 29 to 44: page 29
    // holds one row of a value, page 30 the first row of a chain.
    {"LongValueRowDeleted", "types.mdb",
     [](const std::string& path, RowId) { patch(path, 29 * kPageSize + 14 + 1, 0xC0); },
     "deleted or moved row"},
    {"LongValueChainLoops", "types.mdb",
     [](const std::string& path, RowId) {
         const std::size_t row = 30 * kPageSize + 0x14;  // its pointer to the next row
         patch(path, row, 0);
         patch(path, row + 1, 30);
         patch(path, row + 2, 0);
         patch(path, row + 3, 0);
     },
     "loops back"},
    {"LongValueOnAPageOfAnotherKind", "types.mdb",
     [](const std::string& path, RowId) { patch(path, 29 * kPageSize + 4, 'X'); },
     "not a long-value page"},
    {"LongValuePageMarkedFree", "types.mdb",
     [](const std::string& path, RowId) {
         // The global usage map (page 1, row 0) starts at page 0: bit 29 is page 29's.
         const std::size_t bitmap = rowStart(path, RowId{1, 0}) + 5;
         patch(path, bitmap + 29 / 8, byteAt(path, bitmap + 29 / 8) | (1u << (29 % 8)));
     },
     "marks page 29 free"},
    // Page 27 is a leaf of the index on ypml's name, below its root on page 28.
    {"IndexPageMarkedFree", "indexed.mdb",
     [](const std::string& path, RowId) {
         const std::size_t bitmap = rowStart(path, RowId{1, 0}) + 5;
         patch(path, bitmap + 27 / 8, byteAt(path, bitmap + 27 / 8) | (1u << (27 % 8)));
     },
     "marks page 27 free"},
    {"IndexLeafEntryPastThePage", "indexed.mdb",
     [](const std::string& path, RowId) {
         // The last byte of the leaf's entry mask (bytes 27 to 479): an entry would end past it.
         patch(path, 27 * kPageSize + 479, 0x80);
     },
     "index page 27 has an entry mask that does not fit the page"},
    // The name index of indexed.mdb has two leaves, page 34 then page 33, their entries from
    // byte 480. Page 34 starts with keys of NULL (flag 0x00) and ends with 7F BE 77; page 33
    // starts with 7F BE 8D.
    {"IndexEntriesOutOfOrderOnALeaf", "indexed.mdb",
     [](const std::string& path, RowId) { patch(path, 34 * kPageSize + 480, 0xFF); },
     "entries out of order on leaf page 34"},
    {"IndexEntryBeforeTheLastOfTheLeafBefore", "indexed.mdb",
     [](const std::string& path, RowId) { patch(path, 33 * kPageSize + 482, 0x70); },
     "entries out of order on leaf page 33"},
    // Page 27 slot 0 of Table1 is a row of 3 text columns, written before 6 more were added.
    {"RowDeclaresFewerColumnsThanItsOffsets", "overflowTestV2000.mdb",
     [](const std::string& path, RowId) {
         patch(path, rowStart(path, RowId{27, 0}), 2);
     },
     "declares 2 columns, but its offset table holds 3"},
    {"KeyNotTheRowsValueAfterKeysOfUnknownCode", "testIndexCodesV1997.mdb",
     [](const std::string& path, RowId) {
         // "AAZAA" sorts after values of characters whose codes are not known ("AAÀAA").
         patchText(path, "AAZAA", "AAZAB");
     },
     "does not hold the key"},
    // The hidden table of Table1's attachments (definition page 46) names each attachment's row
    // by the row's attach-data id; its first row's, at byte 14 of the row, becomes 9.
    {"ComplexValueOfNoRow", "complexDataTestV2010.accdb",
     [](const std::string& path, RowId) {
         patch(path, rowStart(path, RowId{49, 0}) + 14, 9);
     },
     "column attach-data: f_3B07F994AD0A4B56A3A1E13B3A1D3B70_attach-data holds values for 1 "
     "ids no row holds (the first 9)"},
};

class CheckTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckTest, FindsTheDamage) {
    const Damage& d = GetParam();
    testing::TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(d.file));
    RowId first;
    {
        const auto database = Database::open(path, {});
        ASSERT_EQ(database->check(), std::vector<std::string>{});
        first = database->table(database->tableNames().at(0)).rowIds().at(0);
    }
    d.apply(path, first);
    const auto database = Database::open(path, {});
    const std::vector<std::string> faults = database->check();
    ASSERT_FALSE(faults.empty());
    bool named = false;
    for (const std::string& fault : faults) named |= fault.find(d.fault) != std::string::npos;
    EXPECT_TRUE(named) << faults.front();
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A row count that differs from the live rows is harmless (Access corrects it when it compacts
// the file): a note, not a fault, and no reason to refuse writes, which change it by one a row
// as Access does.
TEST(Check, StaleRowCountIsANoteThatWritesKeep) {
    testing::TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("delTestV2000.mdb"));
    RowId first;
    {
        const auto database = Database::open(path, {});
        first = database->table("Table").rowIds().at(0);
    }
    overstateRowCount(path, first);
    const auto stale = [&](Database& database) {
        Table& table = database.table("Table");
        EXPECT_EQ(database.check(), std::vector<std::string>{});
        EXPECT_EQ(table.rowCount(), table.rowIds().size() + 1);
        ASSERT_EQ(database.checkNotes().size(), 1u);
        EXPECT_NE(database.checkNotes()[0].find("table Table: the table definition counts"),
                  std::string::npos)
            << database.checkNotes()[0];
    };
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        stale(*database);
        Table& table = database->table("Table");
        const ColumnChange change{table.findColumn("a").value(), std::u16string(u"changed")};
        table.updateRow(table.rowIds().at(1), std::span(&change, 1));
        table.deleteRow(table.rowIds().at(0));
        database->commit();
    }
    const auto database = Database::open(path, {});
    stale(*database);
    EXPECT_EQ(std::get<std::u16string>(
                  database->table("Table").readRow(database->table("Table").rowIds().at(0))[0]),
              u"changed");
}

}  // namespace
}  // namespace jet
