// Writes on copies of real and generated files, each checked afterwards by our reader, our
// check and the independent readers.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>

#include "format/layout.h"
#include "io/rc4.h"
#include "page/data_page.h"
#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

using testing::FileRows;
using testing::TempDir;

// Posts changes and keeps, beside them, what every row must hold afterwards.
class Edits {
  public:
    Edits(Database& database, FileRows& expected) : database_(database), expected_(expected) {}

    void set(const std::string& tableName, std::size_t row, const std::string& column,
             Value value) {
        Table& table = database_.table(tableName);
        const RowId id = ids(tableName).at(row);
        const int position = table.findColumn(column).value();
        const ColumnChange change{position, value};
        table.updateRow(id, std::span(&change, 1));
        expected_[tableName][{id.page, id.slot}][static_cast<std::size_t>(position)] = value;
        // Posted changes read back at once, before any commit.
        ASSERT_EQ(table.readRow(id)[static_cast<std::size_t>(position)], value);
    }

    void remove(const std::string& tableName, std::size_t row) {
        const RowId id = ids(tableName).at(row);
        database_.table(tableName).deleteRow(id);
        expected_[tableName].erase({id.page, id.slot});
    }

    std::size_t rows(const std::string& tableName) { return ids(tableName).size(); }

  private:
    const std::vector<RowId>& ids(const std::string& tableName) {
        auto [it, inserted] = ids_.try_emplace(tableName);
        if (inserted) it->second = database_.table(tableName).rowIds();
        return it->second;
    }

    Database& database_;
    FileRows& expected_;
    std::map<std::string, std::vector<RowId>> ids_;
};

std::u16string text(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// A value of `length` letters that differs from row to row.
std::u16string filler(std::size_t row, std::size_t length) {
    std::u16string out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(u'a' + (row * 7 + i) % 26);
    return out;
}

// The same in Chinese, two bytes a character in Jet 4 and never compressed.
std::u16string chinese(std::size_t row, std::size_t length) {
    std::u16string out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(u'\u4e00' + (row * 7 + i) % 500);
    return out;
}

// Letters of code page 1252 beyond ASCII among ASCII ones, for Jet 3.
std::u16string latin(std::size_t row, std::size_t length) {
    std::u16string out = filler(row, length);
    for (std::size_t i = 0; i < length; i += 5) out[i] = u'\u00e9';
    return out;
}

// Memo lengths around each limit: kept in the row (up to 64 bytes), one row of a long-value
// page (up to 4,076 bytes in Jet 4, 2,032 in Jet 3), a chain of them; in Jet 4 ASCII is stored
// one byte a character behind two marker bytes up to 1,024 characters, else two bytes a
// character, like Chinese.
constexpr std::size_t kAsciiMemoLengths[] = {0,    62,   63,   64,    65,    1000,
                                             1024, 1025, 4000, 10000, 100000};
constexpr std::size_t kChineseMemoLengths[] = {0, 32, 33, 1000, 2038, 2039, 4000, 10000, 100000};
constexpr std::size_t kJet3MemoLengths[] = {0, 64, 65, 1000, 2032, 2033, 100000};

struct WriteCase {
    const char* name;
    const char* file;
    std::optional<int> codePage;
    std::function<void(Edits&)> edit;
};

// The fixtures indexTestV1997/V2000/V2010 enforce Table1.otherfk1 -> Table2.id (cascading
// deletes) and Table1.otherfk2 -> Table3.id (cascading updates). Table1 refers to Table2 ids
// 0, 1, 1, 2 and Table3 ids 10, 11, 11, 13; changes that keep every reference are written, each
// checked against what earlier changes left.
void keepRelationships(Edits& e) {
    e.set("Table3", 2, "id", std::int32_t{15});  // 12: referred to by no row
    e.set("Table1", 1, "otherfk2", std::int32_t{15});
    EXPECT_THROW(e.set("Table3", 2, "id", std::int32_t{16}), Error);  // now referred to
    e.set("Table1", 3, "otherfk2", Value{});                          // NULL refers to nothing
    e.set("Table3", 3, "id", std::int32_t{14});                       // so 13 is free
    e.set("Table1", 0, "otherfk1", std::int32_t{2});
    e.set("Table1", 0, "data", text("unrelated"));
    EXPECT_THROW(e.remove("Table2", 1), Error);  // rows 1 and 2 of Table1 refer to it
    e.remove("Table1", 1);
    e.remove("Table1", 2);
    e.remove("Table2", 1);
}

const WriteCase kCases[] = {
    {"Jet4NullToTextAndBack",
     "ypml.mdb",
     {},
     [](Edits& e) {
         e.set("ypml", 0, "vek", text("AMXLJN0.25g"));  // compressed: 3 or more one-byte chars
         e.set("ypml", 1, "vek", text("AB"));           // too short to compress
         e.set("ypml", 1, "vek", Value{});
         e.set("ypml", 2, "vek", std::u16string(u"阿莫西林"));
         e.set("ypml", 3, "vek", std::u16string());
         e.set("ypml", 4, "price", Currency{-123456});
     }},
    {"Jet4RowsGrowMoveAndComeBack",
     "ypml.mdb",
     {},
     [](Edits& e) {
         const std::size_t n = e.rows("ypml");
         for (std::size_t row = 0; row < n; ++row) e.set("ypml", row, "spec", filler(row, 50));
         for (std::size_t row = 0; row < n; ++row) e.set("ypml", row, "vek", filler(row, 6));
         for (std::size_t row = 0; row < n; row += 2) e.set("ypml", row, "spec", text("S"));
         for (std::size_t row = 1; row < n; row += 3) e.set("ypml", row, "name", filler(row, 99));
     }},
    {"Jet4TypesAndMemo",
     "types.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("ypml"); ++row) {
             e.set("ypml", row, "long_dst", static_cast<std::int32_t>(row * 1000 - 7));
             e.set("ypml", row, "memo_dst", filler(row, 10 + row * 12));
             e.set("ypml", row, "short_dst", text("ABCDE"));
             e.set("ypml", row, "dbl_src", 0.1 * static_cast<double>(row));
             e.set("ypml", row, "dt_src", DateTime{45000.75 + static_cast<double>(row)});
             e.set("ypml", row, "bool_src", row % 2 == 0);
             e.set("ypml", row, "long_src", Value{});
         }
     }},
    {"Jet4MemoOfEveryLength",
     "types.mdb",
     {},
     [](Edits& e) {
         std::size_t row = 0;
         for (const std::size_t length : kAsciiMemoLengths) {
             e.set("ypml", row, "memo_dst", filler(row, length));
             ++row;
         }
         for (const std::size_t length : kChineseMemoLengths) {
             e.set("ypml", row, "memo_dst", chinese(row, length));
             ++row;
         }
         // Values on long-value pages replaced, shortened, set to NULL and deleted with their
         // row, those the fixture holds (memo_src, rows 4 to 6 and 19 to 21) and ours.
         e.set("ypml", 20, "memo_dst", filler(20, 5000));
         e.set("ypml", 20, "memo_dst", chinese(20, 3000));
         e.set("ypml", 21, "memo_dst", filler(21, 30000));
         e.set("ypml", 21, "memo_dst", filler(21, 3));
         e.set("ypml", 22, "memo_dst", chinese(22, 8000));
         e.set("ypml", 22, "memo_dst", Value{});
         e.set("ypml", 4, "memo_src", chinese(4, 2000));
         e.set("ypml", 5, "memo_src", filler(5, 10));
         e.set("ypml", 6, "memo_src", Value{});
         // A chain's last row placed where a value was just given back, after a deleted slot.
         e.set("ypml", 23, "memo_dst", filler(23, 1000));
         e.set("ypml", 24, "memo_dst", filler(24, 500));
         e.set("ypml", 24, "memo_dst", Value{});
         e.set("ypml", 25, "memo_dst", filler(25, 5000));
         e.remove("ypml", 19);
         e.remove("ypml", 9);
     }},
    {"Jet3MemoOfEveryLength", "test2V1997.mdb", 1252,
     [](Edits& e) {
         const char* columns[] = {"PROJ_PROP_AUTHOR",   "PROJ_PROP_CATEGORY", "PROJ_PROP_COMPANY",
                                  "PROJ_PROP_KEYWORDS", "PROJ_PROP_MANAGER",  "PROJ_PROP_SUBJECT",
                                  "PROJ_PROP_TITLE"};
         std::size_t column = 0;
         for (const std::size_t length : kJet3MemoLengths) {
             e.set("MSP_PROJECTS", 0, columns[column++], latin(length, length));
         }
         // Replaced twice: each value gives its long-value rows back.
         e.set("MSP_PROJECTS", 0, "PROJ_PROP_TITLE", latin(1, 3000));
         e.set("MSP_PROJECTS", 0, "PROJ_PROP_TITLE", latin(2, 100000));
         e.set("MSP_PROJECTS", 0, "PROJ_PROP_SUBJECT", Value{});
         Binary object(5000);
         for (std::size_t i = 0; i < object.size(); ++i)
             object[i] = static_cast<std::uint8_t>(i * 7);
         e.set("MSP_PROJECTS", 0, "RESERVED_BINARY_DATA", object);
     }},
    // Rows of 3 columns written before 6 more were added: one changed within its columns keeps
    // its 3, one changed past them grows to all 9 (the others NULL).
    {"Jet4RowsWrittenBeforeColumnsWereAdded",
     "overflowTestV2000.mdb",
     {},
     [](Edits& e) {
         e.set("Table1", 0, "data1", filler(0, 10));
         e.set("Table1", 1, "data10", filler(1, 10));
     }},
    {"Jet4AccessMadeOverflowRows",
     "overflowTestV2000.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             for (const char* column : {"data1", "data5", "data10"}) {
                 e.set("Table1", row, column, filler(row, 45));
             }
             e.set("Table1", row, "data3", Value{});
         }
         e.remove("Table1", 0);  // moved rows: their data goes too
         e.remove("Table1", 3);
     }},
    {"Jet4AccessMadeDeletedRows",
     "delTestV2000.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table"); ++row) {
             e.set("Table", row, "a", filler(row, 40));
             e.set("Table", row, "b", Value{});
         }
         e.remove("Table", 0);
     }},
    {"Jet4AccessMadeDeletedColumns",
     "delColTestV2000.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "data", filler(row, 30));
             e.set("Table1", row, "data2", text("xy"));
         }
     }},
    {"Jet4NonIndexedColumnBesideAUniqueIndex",
     "indexed.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("ypml"); ++row) {
             e.set("ypml", row, "spec", filler(row, 48));
         }
     }},
    {"Jet4IndexedColumns",
     "indexed.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("ypml"); ++row) {
             e.set("ypml", row, "vek", filler(row, 2 + row % 7));
         }
         e.set("ypml", 3, "vek", text("it's a-b"));  // characters of the unprintable section
         e.set("ypml", 6, "vek", std::u16string(u"\u0003x-y"));
         e.set("ypml", 4, "vek", Value{});
         e.set("ypml", 5, "name", text("Aspirin 500mg"));
         // The unique index compares without letter case: refused, writing nothing.
         EXPECT_THROW(e.set("ypml", 7, "name", text("ASPIRIN 500MG")), Error);
     }},
    {"Jet4ChineseNamesInAUniqueIndex",
     "indexed.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < 12; ++row) {
             e.set("ypml", row, "name",
                   std::u16string(u"\u65b0\u836f") + char16_t(0x4E00 + row * 37));
         }
         e.set("ypml", 12, "name", std::u16string(u"\u7ef4\u751f\u7d20\uff23\u7247"));
         // Full-width and lower-case letters share their codes: a duplicate, refused.
         EXPECT_THROW(e.set("ypml", 13, "name", std::u16string(u"\u7ef4\u751f\u7d20c\u7247")),
                      Error);
         // Accents and kana marks make keys of their own (the international and marks sections).
         e.set("ypml", 14, "name", std::u16string(u"caf\u00e9\u00b7\u7247"));
         e.set("ypml", 15, "name", std::u16string(u"cafe\u00b7\u7247"));
         e.set("ypml", 16, "name", std::u16string(u"\u3041\u3042\uff08\u7247\uff09-1"));
         e.remove("ypml", 17);
     }},
    {"Jet4IndexPagesSplit",
     "indexed.mdb",
     {},
     [](Edits& e) {
         // Long keys overfill the leaves: the root leaf splits, then leaves under it.
         for (std::size_t row = 0; row < e.rows("ypml"); ++row) {
             e.set("ypml", row, "vek", filler(row * 5, 40 + row % 10));
             e.set("ypml", row, "name",
                   text("Name ") + filler(row, 60) + text(std::to_string(row)));
         }
         for (std::size_t row = 0; row < e.rows("ypml"); row += 4) e.remove("ypml", row);
     }},
    {"Jet4DeleteFromIndexedTables",
     "indexed.mdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("ypml"); row += 3) e.remove("ypml", row);
         e.set("ypml", 1, "spec", filler(1, 50));
     }},
    {"Jet4IndexedLongColumns",
     "delColTestV2000.mdb",
     {},
     [](Edits& e) {
         e.set("Table1", 0, "id2", std::int32_t{-2147483647});
         e.set("Table1", 1, "id2", std::int32_t{70000});
     }},
    {"Jet4IndexedDateColumn",
     "fixedTextTestV2000.mdb",
     {},
     [](Edits& e) {
         const Value dates[] = {DateTime{-36500.75}, DateTime{0.5}, Value{}, DateTime{2958465.0}};
         for (std::size_t row = 0; row < e.rows("users"); ++row) {
             e.set("users", row, "d_stamp_", dates[row % std::size(dates)]);
         }
         e.remove("users", 0);
     }},
    // The GUID columns of these files number themselves, so they cannot be changed.
    {"Jet3IndexedColumnsOfEveryKeyType", "testIndexCodesV1997.mdb", 1252,
     [](Edits& e) {
         const std::pair<const char*, std::vector<Value>> kChanges[] = {
             {"Table2", {std::int32_t{-5}, std::int32_t{1 << 30}, Value{}}},
             {"Table3", {std::int16_t{-32768}, std::int16_t{7}, Value{}}},
             {"Table4", {-1e300, 0.0, 2.5, -0.0, Value{}}},
             {"Table5", {-1.5f, 3e30f, Value{}}},
             {"Table6", {DateTime{-700.25}, DateTime{45000.5}, Value{}}},
             {"Table8", {Currency{-10000}, Currency{922337203685477}, Value{}}},
             {"Table9", {std::uint8_t{0}, std::uint8_t{255}, Value{}}},
             {"Table10", {true, false}},
         };
         for (const auto& [table, values] : kChanges) {
             for (const std::string suffix : {"", "_desc"}) {
                 for (std::size_t row = 0; row < values.size(); ++row) {
                     e.set(table + suffix, row, "data", values[row]);
                 }
                 e.set(table + suffix, values.size(), "name",
                       text("New name ") + filler(values.size(), 5));
             }
         }
         e.set("Table3", 0, "name", text("ROW0"));  // its own key, in other letter case
         // Text under General 97, ascending and descending, control characters included.
         for (const char* table : {"Table1", "Table1_desc"}) {
             e.set(table, 0, "data", text("it's a-b; \"ok\" \t~\x7f  "));
             e.set(table, 1, "data", text("ZEBRA"));
             e.set(table, 2, "data", Value{});
             e.set(table, 3, "name", filler(3, 12));
         }
     }},
    // Rows 1 and 2 of Table1 are the only ones that refer to row 1 of Table2 and of Table3
    // (enforced relationships): deleted first, they let those rows go.
    {"Jet3DeleteFromIndexedTables", "indexTestV1997.mdb", 1252,
     [](Edits& e) {
         e.remove("Table1", 1);
         e.remove("Table1", 2);
         e.remove("Table2", 1);
         e.remove("Table3", 1);
     }},
    {"Jet3ChangesThatKeepRelationships", "indexTestV1997.mdb", 1252, keepRelationships},
    {"Jet4ChangesThatKeepRelationships", "indexTestV2000.mdb", {}, keepRelationships},
    {"Ace14ChangesThatKeepRelationships", "indexTestV2010.accdb", {}, keepRelationships},
    // t_detail.master_id -> t_master.id, cascading: the last master is free once its one detail
    // refers to another.
    {"Jet4GeneratedFileChangesThatKeepRelationships",
     "corpus/sqljoin_cf75debb.mdb",
     {},
     [](Edits& e) {
         e.set("t_detail", 11, "master_id", std::int32_t{3});
         e.set("t_detail", 7, "master_id", std::int32_t{5});
         e.remove("t_master", 6);
         e.remove("t_master", 5);
     }},
    {"Jet3AccessMadeOverflowRows", "overflowTestV1997.mdb", 1252,
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             for (const char* column : {"data1", "data4", "data9"}) {
                 e.set("Table1", row, column, filler(row, 50));
             }
         }
         e.remove("Table1", 1);
     }},
    {"Jet3AccessMadeDeletedColumns", "delColTestV1997.mdb", 1252,
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "data", std::u16string(u"caf\u00e9 ") + filler(row, 20));
             e.set("Table1", row, "data2", Value{});
         }
     }},
    {"Jet3FixedTypesAndRowsPastTheJumpTableBoundaries", "testV1997.mdb", 1252,
     [](Edits& e) {
         e.set("Table1", 0, "C", std::uint8_t{200});
         e.set("Table1", 0, "D", std::int16_t{-300});
         e.set("Table1", 0, "E", std::int32_t{123456789});
         e.set("Table1", 0, "F", -2.5);
         e.set("Table1", 0, "G", DateTime{36526.5});
         e.set("Table1", 0, "H", Currency{99990000});
         e.set("Table1", 0, "I", true);
         e.set("Table1", 1, "I", false);
         e.set("Table1", 1, "C", Value{});
         for (std::size_t row = 0; row < e.rows("Table2"); ++row) {
             for (int column = 2; column <= 13; ++column) {
                 e.set("Table2", row, "column" + std::to_string(column),
                       filler(row + static_cast<std::size_t>(column), 50));
             }
         }
     }},
    // A zero-length text where it is allowed, a value where one is required.
    {"Jet4ColumnProperties",
     "accessLike.mdb",
     {},
     [](Edits& e) {
         e.set("t_like2", 0, "Campo1", text(""));
         e.set("t_like2", 1, "Campo2", text("abc"));
     }},
    // Rows of tables without variable columns have no variable column count; the byte before the
    // null mask is a Double's or a Single's high byte.
    {"Jet3AllFixedColumns", "allFixedV1997.mdb", 1252,
     [](Edits& e) {
         e.set("Table1", 0, "GHT", -1.5e300);
         e.set("Table1", 1, "ABC", Value{});
     }},
    // A copy of an Access 2007 file marked Jet 4 in its header (the page format is the same).
    {"Jet4AllFixedColumns",
     "allFixedV2000.mdb",
     {},
     [](Edits& e) {
         e.set("t_float", 0, "row", -3.25e38f);
         e.set("t_float", 0, "row", Value{});
     }},
    // Access 2007 (ACE 12) and 2010 (ACE 14): text beside every fixed type, General Legacy and
    // General sorted.
    {"Ace12TextBesideFixedTypes",
     "testV2007.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "A", filler(row, 40));
             e.set("Table1", row, "B", chinese(row, 90));
         }
         for (std::size_t row = 0; row < e.rows("Table2"); ++row) {
             for (int column = 1; column <= 40; column += 3) {
                 e.set("Table2", row, "column" + std::to_string(column), filler(row, 50));
             }
         }
     }},
    {"Ace14TextBesideFixedTypes",
     "testV2010.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "A", chinese(row, 50));
             e.set("Table1", row, "B", Value{});
         }
         for (std::size_t row = 0; row < e.rows("Table2"); ++row) {
             for (int column = 2; column <= 40; column += 3) {
                 e.set("Table2", row, "column" + std::to_string(column), filler(row, 50));
             }
         }
     }},
    // Attachment, multi-value and version history columns keep their ids, their hidden tables
    // untouched.
    {"Ace14ComplexColumnsKept",
     "complexDataTestV2010.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "memo-data", chinese(row, 3000));
             e.set("Table1", row, "append-memo-data", filler(row, 70));
         }
     }},
    {"Ace14TextOfSurrogatePairs",
     "testEmoticonsV2010.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("data"); ++row) {
             e.set("data", row, "data", chinese(row, 20) + text(" ok"));
         }
     }},
    // Access 2016 (ACE 16): long memo values, rows from before columns were deleted or added.
    {"Ace16LongValues",
     "longtext.accdb",
     {},
     [](Edits& e) {
         // mdbtools exports at most 200,000 bytes of a memo: chains of a few pages here.
         for (const std::size_t length : {0, 32, 33, 1000, 2038, 2039, 4000, 10000, 60000}) {
             e.set("Table1", 0, "LongText", chinese(0, static_cast<std::size_t>(length)));
         }
     }},
    {"Ace16DeletedColumns",
     "withdeletedcol.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("~TMPCLP236321"); ++row) {
             e.set("~TMPCLP236321", row, "col6", filler(row, 100));
             e.set("~TMPCLP236321", row, "col1", Value{});
         }
     }},
    // Columns no calculated value depends on change; the calculated ones keep their bytes.
    {"Ace16BesideACalculatedColumn",
     "corpus/sample2016_bd94270d.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("t_people"); ++row) {
             e.set("t_people", row, "name", chinese(row, 30));
             e.set("t_people", row, "salary", Currency{static_cast<std::int64_t>(row) * 10000});
         }
     }},
    // Extended date/time (Access 2019) and a calculated date kept beside a filled column.
    {"Ace17ExtendedDatesKept",
     "extDateTestV2019.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row) {
             e.set("Table1", row, "Field1", chinese(row, 200));
             e.set("Table1", row, "DateExtStr", Value{});
         }
     }},
    {"Ace16InsertedColumns",
     "withinsertedcol.accdb",
     {},
     [](Edits& e) {
         for (std::size_t row = 0; row < e.rows("Table1"); ++row)
             e.set("Table1", row, "col2", true);
     }},
};

class WriteCaseTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteCaseTest, EveryReaderReadsWhatWasWritten) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(c.file));
    OpenOptions options;
    options.codePage = c.codePage;
    FileRows expected = testing::readAllRows(path, options);
    {
        options.writable = true;
        const auto database = Database::open(path, options);
        Edits edits(*database, expected);
        c.edit(edits);
        database->commit();
        EXPECT_EQ(testing::readAllRows(*database), expected);  // through the engine, committed
    }
    options.writable = false;
    EXPECT_EQ(testing::readAllRows(path, options), expected);  // from the file, reopened
    EXPECT_EQ(testing::verifyWithEveryReader(path, c.codePage), "");
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Files, WriteCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a row's bytes lie: in its home slot, or on the page its pointer names. ypml.mdb holds
// its rows on three pages: rows 0-70 (18 bytes free), 71-157 (49 free) and 158-201 (1,047 free).
struct Placement {
    std::size_t row;
    std::optional<std::size_t> onPageOfRow;  // moved, to the page that holds this row's slot
};

struct PlacementCase {
    const char* name;
    std::function<void(Edits&)> edit;
    std::vector<Placement> placements;
};

const PlacementCase kPlacements[] = {
    {"AGrownRowStaysInItsSlotWhileItsPageHasRoom",
     [](Edits& e) {
         e.set("ypml", 158, "spec", filler(158, 50));
         e.set("ypml", 71, "vek", filler(71, 30));  // 32 of the page's 49 bytes
     },
     {{158, std::nullopt}, {71, std::nullopt}}},
    // Row 1 leaves its 71 bytes, less a pointer, on its page; row 72, too long for its own page
    // once row 71 took the room there, goes to that room, not to the roomier last page.
    {"AMovedRowTakesTheTightestRoomThatHoldsIt",
     [](Edits& e) {
         e.set("ypml", 1, "name", filler(1, 99));
         e.set("ypml", 71, "vek", filler(71, 30));
         e.set("ypml", 72, "vek", filler(72, 20));
     },
     {{1, 158}, {71, std::nullopt}, {72, 0}}},
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, RowsLieWhereTheyFitBestAndReadBackInEveryReader) {
    const PlacementCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Edits edits(*database, expected);
        c.edit(edits);
        database->commit();
    }
    const std::vector<RowId> rows = Database::open(path, {})->table("ypml").rowIds();
    const std::vector<std::uint8_t> file = test::readBytes(path);
    const auto page = [&](std::uint32_t number) {
        const auto start = file.begin() + std::ptrdiff_t(number * kJet4Layout.pageSize);
        return PageImage(start, start + std::ptrdiff_t(kJet4Layout.pageSize));
    };
    for (const Placement& placement : c.placements) {
        const RowId row = rows.at(placement.row);
        const PageImage home = page(row.page);
        const DataPageView view(kJet4Layout, home, row.page);
        const bool moved = view.flags(row.slot) & kRowMoved;
        EXPECT_EQ(moved, placement.onPageOfRow.has_value()) << "row " << placement.row;
        if (moved && placement.onPageOfRow) {
            EXPECT_EQ(readRowPointer(view.row(row.slot), 0, "a pointer").page,
                      rows.at(*placement.onPageOfRow).page)
                << "row " << placement.row;
        }
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, PlacementTest, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refused change names what stops it and leaves the file byte for byte as it was.
struct Refusal {
    const char* name;
    const char* file;
    std::function<void(Database&)> attempt;
    const char* message;  // a part of the error
};

void setRow(Database& database, const char* table, std::size_t row, const char* column,
            Value value) {
    Table& t = database.table(table);
    const ColumnChange change{t.findColumn(column).value(), std::move(value)};
    t.updateRow(t.rowIds().at(row), std::span(&change, 1));
}

void setFirstRow(Database& database, const char* table, const char* column, Value value) {
    setRow(database, table, 0, column, std::move(value));
}

void deleteRow(Database& database, const char* table, std::size_t row) {
    Table& t = database.table(table);
    t.deleteRow(t.rowIds().at(row));
}

const Refusal kRefusals[] = {
    {"IndexKeyWithACharacterOfUnknownCode", "indexed.mdb",
     [](Database& d) { setFirstRow(d, "ypml", "name", std::u16string(u"\U0001F600")); },
     "index ux_name"},
    {"UniqueKeyDuplicatedIgnoringCase", "indexed.mdb",
     [](Database& d) { setFirstRow(d, "ypml", "name", text("aspirin 100MG")); },
     "unique index ux_name"},
    {"Jet3UniqueKeyDuplicatedIgnoringCase", "testIndexCodesV1997.mdb",
     [](Database& d) { setFirstRow(d, "Table2", "name", text("ROW1")); },
     "unique index PrimaryKey"},
    {"Jet3IndexKeyWithACharacterOfUnknownCode", "testIndexCodesV1997.mdb",
     [](Database& d) { setFirstRow(d, "Table2", "name", std::u16string(u"caf\u00e9")); },
     "index PrimaryKey"},
    {"TextLongerThanTheColumn", "ypml.mdb",
     [](Database& d) { setFirstRow(d, "ypml", "vek", filler(0, 51)); },
     "the column holds at most 50"},
    {"WrongType", "ypml.mdb", [](Database& d) { setFirstRow(d, "ypml", "price", text("12")); },
     "Currency"},
    {"OleValueGivenText", "test2V1997.mdb",
     [](Database& d) { setFirstRow(d, "MSP_PROJECTS", "RESERVED_BINARY_DATA", text("x")); },
     "OLE Object"},
    // A change a calculated value depends on would leave it stale; a calculated column is not
    // written at all.
    {"ChangeUnderACalculatedColumn", "corpus/sample2016_bd94270d.accdb",
     [](Database& d) { setFirstRow(d, "t_people", "age", std::int16_t{50}); },
     "column AGE_TIMES_2 is calculated by Access from [age]*2, which depends on column age"},
    {"WriteToACalculatedColumn", "corpus/sample2016_bd94270d.accdb",
     [](Database& d) { setFirstRow(d, "t_people", "AGE_TIMES_2", std::int32_t{1}); },
     "column AGE_TIMES_2 is calculated by Access from [age]*2, so it is not written here"},
    {"Ace17ChangeUnderACalculatedDate", "extDateTestV2019.accdb",
     [](Database& d) { setFirstRow(d, "Table1", "DateNormal", DateTime{1.0}); },
     "column DateNormalCalc is calculated by Access from [DateNormal]"},
    // The values of its attachment and multi-value columns would stay behind, named by no row.
    {"DeleteInATableWithComplexColumns", "complexDataTestV2010.accdb",
     [](Database& d) { d.table("Table1").deleteRow(d.table("Table1").rowIds().at(0)); },
     "keeps its values in a hidden table, so rows of this table are not deleted"},
    {"AceGeneralKeyOfASurrogatePair", "testEmoticonsV2010.accdb",
     [](Database& d) { setFirstRow(d, "data", "data", std::u16string(u"\U0001F600")); },
     "index data on column data"},
    // The properties Access enforces on every save (t_like2.Campo2: Required, no zero length).
    {"RequiredColumnSetToNull", "accessLike.mdb",
     [](Database& d) { setFirstRow(d, "t_like2", "Campo2", Value{}); }, "Required is Yes"},
    {"ZeroLengthTextWhereNotAllowed", "accessLike.mdb",
     [](Database& d) { setFirstRow(d, "t_like2", "Campo2", text("")); },
     "column Campo2: the column takes no empty text"},
    // Any write to a table with a rule this program cannot evaluate, before any row is read.
    {"ValidationRuleOutsideTheEvaluatedForms", "accessLike.mdb",
     [](Database& d) {
         const ColumnChange change{0, text("x")};
         d.table("t_like1").updateRow(RowId{}, std::span(&change, 1));
     },
     "column a1: the rule CLng(\"a1\")>2 is not one this program can evaluate"},
    {"Jet3TextOutsideTheCodePage", "delColTestV1997.mdb",
     [](Database& d) { setFirstRow(d, "Table1", "data", std::u16string(u"\u4e2d")); }, "code page"},
    // Enforced relationships (see keepRelationships): a reference to no row, and changes that
    // would leave references dangling or need a cascade, which this program does not perform.
    {"Jet3ReferenceToNoRow", "indexTestV1997.mdb",
     [](Database& d) { setFirstRow(d, "Table1", "otherfk1", std::int32_t{7}); },
     "relationship Table2Table1: otherfk1 = 7 refers to no row of table Table2"},
    {"Jet3ReferencedKeyChanged", "indexTestV1997.mdb",
     [](Database& d) { setRow(d, "Table2", 1, "id", std::int32_t{5}); },
     "relationship Table2Table1: rows of table Table1 refer to this row (id = 1) by otherfk1, and "
     "the relationship enforces referential integrity, so the row is not changed"},
    {"Jet3ReferencedKeyChangedThatCascades", "indexTestV1997.mdb",
     [](Database& d) { setFirstRow(d, "Table3", "id", std::int32_t{99}); },
     "relationship Table3Table1: rows of table Table1 refer to this row (id = 10) by otherfk2; "
     "Access would change their values with it (cascade update)"},
    {"Jet3ReferencedRowDeleted", "indexTestV1997.mdb",
     [](Database& d) { deleteRow(d, "Table3", 1); },
     "relationship Table3Table1: rows of table Table1 refer to this row (id = 11) by otherfk2, and "
     "the relationship enforces referential integrity, so the row is not deleted"},
    {"Jet3ReferencedRowDeletedThatCascades", "indexTestV1997.mdb",
     [](Database& d) { deleteRow(d, "Table2", 1); },
     "relationship Table2Table1: rows of table Table1 refer to this row (id = 1) by otherfk1; "
     "Access would delete them with it (cascade delete)"},
    {"Jet4ReferenceToNoRow", "indexTestV2000.mdb",
     [](Database& d) { setFirstRow(d, "Table1", "otherfk2", std::int32_t{112}); },
     "relationship Table3Table1: otherfk2 = 112 refers to no row of table Table3"},
    {"Jet4ReferencedRowDeletedThatCascades", "indexTestV2000.mdb",
     [](Database& d) { deleteRow(d, "Table2", 0); }, "(cascade delete)"},
    {"Ace14ReferenceToNoRow", "indexTestV2010.accdb",
     [](Database& d) { setRow(d, "Table1", 2, "otherfk1", std::int32_t{-1}); },
     "relationship Table2Table1: otherfk1 = -1 refers to no row of table Table2"},
    {"Ace14ReferencedKeyChangedThatCascades", "indexTestV2010.accdb",
     [](Database& d) { setRow(d, "Table3", 3, "id", std::int32_t{0}); }, "(cascade update)"},
    // Relationships of files made by other programs, in the committed corpus.
    {"GeneratedFileReferenceToNoRow", "corpus/genRelated_351746a5.mdb",
     [](Database& d) { setRow(d, "t_child", 1, "parent_id", std::int32_t{3}); },
     "relationship t_parentt_child: parent_id = 3 refers to no row of table t_parent"},
    {"GeneratedFileReferencedRowDeleted", "corpus/sqljoin_cf75debb.mdb",
     [](Database& d) { deleteRow(d, "t_master", 6); },
     "relationship t_mastert_detail: rows of table t_detail refer to this row (id = 7) by "
     "master_id; Access would delete them with it (cascade delete)"},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, WritesNothing) {
    const Refusal& r = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(r.file));
    const auto before = test::readBytes(path);
    {
        OpenOptions options;
        options.writable = true;
        options.codePage = 1252;
        const auto database = Database::open(path, options);
        try {
            r.attempt(*database);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::readBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Changes, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Access 97 sets flag 0x40 on plain text columns. It numbers a GUID column only, as 0x04 numbers
// a Long only: either flag on another type leaves the column writable.
TEST(AutonumberFlags, NumberOnlyTheirOwnType) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("testV1997.mdb"));
    {
        // The flags bytes of Table1's columns A (text), B (text) and E (long), page 29.
        std::vector<std::uint8_t> bytes = test::readBytes(path);
        const std::pair<std::size_t, std::uint8_t> kFlags[] = {
            {59464, 0x40}, {59482, 0x04}, {59536, 0x40}};
        for (const auto& [offset, flag] : kFlags) bytes.at(offset) |= flag;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    OpenOptions options;
    options.codePage = 1252;
    FileRows expected = testing::readAllRows(path, options);
    {
        options.writable = true;
        const auto database = Database::open(path, options);
        for (const Column& column : database->table("Table1").columns()) {
            EXPECT_FALSE(column.autonumber) << column.name;
        }
        Edits edits(*database, expected);
        edits.set("Table1", 0, "A", text("changed"));
        edits.set("Table1", 0, "B", text("also changed"));
        edits.set("Table1", 0, "E", std::int32_t{42});
    }
    options.writable = false;
    EXPECT_EQ(testing::readAllRows(path, options), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path, 1252), "");
}

// Sets bytes of a copied file, making the small variant a test needs.
void setBytes(const std::string& path,
              std::initializer_list<std::pair<std::size_t, std::uint8_t>> at) {
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    for (const auto& [offset, value] : at) bytes.at(offset) = value;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Every kind of calculated value Access 2010 stores (text, memo, long, currency, yes/no,
// decimal, single), beside columns that change. The fixture's definition counts 3 of its 4
// rows; the copy counts all 4 (page 86), so that it is sound.
TEST(CalculatedColumns, KeptWhenOtherColumnsChangeAndGuardedWhenTheirSourcesWould) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("calcFieldTestV2010.accdb"));
    setBytes(path, {{352272, 4}});
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Edits edits(*database, expected);
        for (std::size_t row = 0; row < edits.rows("Table1"); ++row) {
            edits.set("Table1", row, "City", chinese(row, 100));
        }
        // LastFirst is made of LastName, LastFirstLen and AllNames of LastFirst in turn.
        for (const char* source : {"LastName", "FirstName", "Salary", "Popularity"}) {
            try {
                setFirstRow(*database, "Table1", source, Value{});
                ADD_FAILURE() << source << " changed";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("depends on column ") + source),
                          std::string::npos)
                    << e.what();
            }
        }
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

// A Large Number (BigInt, Access 2016) column keeps its bytes when a row is rebuilt: here
// testV2010's Currency column H made one (its type byte on page 74).
TEST(LargeNumberColumns, KeptWhenARowIsRebuilt) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("testV2010.accdb"));
    setBytes(path, {{303366, static_cast<std::uint8_t>(ColumnType::BigInt)}});
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Table& table = database->table("Table1");
        ASSERT_EQ(table.columns()[7].type, ColumnType::BigInt);
        Edits edits(*database, expected);
        for (std::size_t row = 0; row < edits.rows("Table1"); ++row) {
            edits.set("Table1", row, "B", chinese(row, 100));  // moves rows that outgrow pages
        }
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

// A value whose long-value rows are not where and what its row says is not replaced: those rows
// might hold something else. The table is refused whole before its first write.
TEST(LongValues, DamagedValueIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("types.mdb"));
    {
        // The fixture keeps long memo_src values on pages 29 to 44; page 29 loses its marker.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(29 * 4096 + 4);
        file.put('X');
    }
    const auto before = test::readBytes(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Table& table = database->table("ypml");
        const ColumnChange change{table.findColumn("memo_src").value(), text("short")};
        int refused = 0;
        for (const RowId row : table.rowIds()) {
            try {
                table.readRow(row);
            } catch (const Error&) {
                try {
                    table.updateRow(row, std::span(&change, 1));
                    ADD_FAILURE() << "not refused";
                } catch (const Error& e) {
                    EXPECT_NE(std::string(e.what()).find("nothing is written"), std::string::npos)
                        << e.what();
                    EXPECT_NE(std::string(e.what()).find("page 29"), std::string::npos) << e.what();
                    ++refused;
                }
            }
        }
        EXPECT_GT(refused, 0);
    }
    EXPECT_EQ(test::readBytes(path), before);
}

// A damaged table is refused before its first write, the fault named, the file left as it was:
// the write might have touched what is damaged.
struct DamagedTable {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& bytes, RowId first)> damage;
    const char* fault;  // a part of the refusal
};

constexpr std::size_t kPage = 4096;

const DamagedTable kDamagedTables[] = {
    {"GlobalUsageMapRowPastItsPage",
     [](std::vector<std::uint8_t>& bytes, RowId) {
         bytes.at(kPage + 14) = 0xFF;  // page 1, slot 0: the global usage map's row
         bytes.at(kPage + 15) = 0x7F;
     },
     "row at page 1 slot 0 lies outside its page"},
    {"RowOffsetPastItsPage",
     [](std::vector<std::uint8_t>& bytes, RowId first) {
         const std::size_t slot = first.page * kPage + 14 + 2 * (first.slot + 1u);
         bytes.at(slot) = 0xF0;
         bytes.at(slot + 1) = 0x1F;
     },
     "outside its page"},
};

class DamagedTableTest : public ::testing::TestWithParam<DamagedTable> {};

TEST_P(DamagedTableTest, IsRefusedBeforeAnyWrite) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    RowId first;
    {
        const auto database = Database::open(path, {});
        first = database->table("ypml").rowIds().at(0);
    }
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    GetParam().damage(bytes, first);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        const auto faults = database->check();
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults.front().find(GetParam().fault), std::string::npos) << faults.front();
        try {
            setFirstRow(*database, "ypml", "vek", text("abc"));
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("nothing is written"), std::string::npos) << message;
            EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;
        }
    }
    EXPECT_EQ(test::readBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedTableTest, ::testing::ValuesIn(kDamagedTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A change checked against a damaged table at the other end of a relationship is refused,
// naming both.
TEST(Relationships, OtherTableThatCannotBeReadRefusesTheChange) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexTestV2000.mdb"));
    RowId first;
    {
        const auto database = Database::open(path, {});
        first = database->table("Table2").rowIds().at(0);
    }
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    const std::size_t slot = first.page * kPage + 14 + 2 * (first.slot + 1u);
    bytes.at(slot) = 0xF0;  // its second row's offset past the page
    bytes.at(slot + 1) = 0x1F;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    OpenOptions options;
    options.writable = true;
    const auto database = Database::open(path, options);
    try {
        setFirstRow(*database, "Table1", "otherfk1", std::int32_t{2});
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "table Table1: relationship Table2Table1: its table Table2 cannot be read"),
                  std::string::npos)
            << e.what();
    }
    database->commit();
    EXPECT_EQ(test::readBytes(path), bytes);
}

// A value replaced again and again reuses the room its predecessor gave back.
TEST(LongValues, ReplacedValuesGiveTheirRoomBack) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("types.mdb"));
    OpenOptions options;
    options.writable = true;
    std::uintmax_t firstSize = 0;
    {
        const auto database = Database::open(path, options);
        Table& table = database->table("ypml");
        const int column = table.findColumn("memo_dst").value();
        for (std::size_t round = 0; round < 20; ++round) {
            const ColumnChange change{column,
                                      round % 2 ? filler(round, 10000) : chinese(round, 3000)};
            table.updateRow(table.rowIds().at(0), std::span(&change, 1));
            database->commit();
            if (round == 1) firstSize = std::filesystem::file_size(path);
        }
    }
    EXPECT_LE(std::filesystem::file_size(path), firstSize);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

// Rows rewritten in place are laid out once per commit group: whatever mix of rewrites that
// shrink and grow rows (Jet 3 rows shrink, Jet 4 rows are padded), moves, reads and deletes a
// group holds, the file comes out byte for byte as when each change is committed on its own.
struct GroupedChanges {
    const char* file;
    const char* table;
    const char* text;   // a text column, set to 0 to 25 letters
    const char* other;  // another text column
    std::size_t rounds;
};

const GroupedChanges kGroupedChanges[] = {
    {"ypml.mdb", "ypml", "vek", "unit", 3},
    {"delTestV1997.mdb", "Table", "a", "b", 40},
};

class GroupedChangesTest : public ::testing::TestWithParam<GroupedChanges> {};

TEST_P(GroupedChangesTest, WriteWhatOneCommitAChangeWrites) {
    const GroupedChanges& c = GetParam();
    const auto change = [&c](const std::string& path, bool commitEach) {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Table& table = database->table(c.table);
        const int text = table.findColumn(c.text).value();
        const int other = table.findColumn(c.other).value();
        const std::vector<RowId> rows = table.rowIds();
        // What each row holds now, as a read mid-group must show it.
        std::vector<Value> texts, others;
        for (const RowId row : rows) {
            const std::vector<Value> values = table.readRow(row);
            texts.push_back(values[std::size_t(text)]);
            others.push_back(values[std::size_t(other)]);
        }
        const auto deleted = [](std::size_t i) { return i % 17 == 16; };
        std::size_t changes = 0;
        for (std::size_t round = 0; round < c.rounds; ++round) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (deleted(i) && round > 0) continue;
                if (deleted(i)) {
                    table.deleteRow(rows[i]);
                } else {
                    // 0 to 25 letters: rows shrink, grow in place and outgrow their pages.
                    const std::size_t length = (i * 7 + round * 11) % 26;
                    const std::vector<ColumnChange> set{
                        {text, std::u16string(length, static_cast<char16_t>(u'A' + i % 26))},
                        {other, std::u16string(round % 4 + 1, u'x')}};
                    table.updateRow(rows[i], set);
                    texts[i] = set[0].value;
                    others[i] = set[1].value;
                }
                // A read now and then, of a row rewritten where it lies or not yet, of one
                // moved, or of a page laid out mid-group.
                const std::size_t next = (i + 1) % rows.size();
                if (++changes % 5 == 0 && !(deleted(next) && (round > 0 || next < i))) {
                    const std::vector<Value> values = table.readRow(rows[next]);
                    EXPECT_EQ(values[std::size_t(text)], texts[next]) << "row " << next;
                    EXPECT_EQ(values[std::size_t(other)], others[next]) << "row " << next;
                }
                if (changes % 7 == 0 && !deleted(i)) {
                    EXPECT_EQ(table.readRow(rows[i])[std::size_t(text)], texts[i]) << "row " << i;
                }
                if (commitEach) database->commit();
            }
        }
        database->commit();
    };
    TempDir eachDir, groupedDir;
    const std::string each = eachDir.copyOf(test::dataFile(c.file));
    const std::string grouped = groupedDir.copyOf(test::dataFile(c.file));
    change(each, true);
    change(grouped, false);
    EXPECT_EQ(test::readBytes(grouped), test::readBytes(each));
    EXPECT_EQ(Database::open(grouped, {})->check(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, GroupedChangesTest, ::testing::ValuesIn(kGroupedChanges),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name.erase(name.find('.'));
                             return name;
                         });

// Deleting every row of a table whose index has node pages: each delete is done or refused
// whole; what is done keeps every index right.
TEST(Delete, EveryRowOfATwoLevelIndexDoneOrRefusedWhole) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("compIndexTestV2000.mdb"));
    FileRows expected = testing::readAllRows(path);
    std::size_t refused = 0;
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Edits edits(*database, expected);
        for (std::size_t row = 0; row < edits.rows("Table1"); ++row) {
            try {
                edits.remove("Table1", row);
            } catch (const Error& e) {
                ++refused;
                const std::string message = e.what();
                EXPECT_NE(message.find("index"), std::string::npos) << message;
                EXPECT_NE(message.find("not supported yet"), std::string::npos) << message;
            }
        }
    }
    EXPECT_LT(refused, 3u);  // only where a leaf would be emptied
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

// Pages of a file with a database key are RC4-encrypted with the key XOR the page number;
// applying the same stream again decrypts them.
void applyPageCipher(std::vector<std::uint8_t>& bytes, std::uint32_t key) {
    constexpr std::size_t kPage = 4096;
    for (std::size_t page = 1; page < bytes.size() / kPage; ++page) {
        const auto pageKey = static_cast<std::uint32_t>(key ^ page);
        const std::array<std::uint8_t, 4> keyBytes = {
            static_cast<std::uint8_t>(pageKey), static_cast<std::uint8_t>(pageKey >> 8),
            static_cast<std::uint8_t>(pageKey >> 16), static_cast<std::uint8_t>(pageKey >> 24)};
        rc4Apply(keyBytes, std::span(bytes).subspan(page * kPage, kPage));
    }
}

TEST(EncryptedWrite, WrittenPagesAreEncryptedLikeTheRest) {
    const struct {
        const char* name;
        std::size_t length;  // of the new values
        std::chrono::milliseconds commitInterval;
    } cases[] = {
        {"rows move to new pages, one group", 50, OpenOptions{}.commitInterval},
        // Each change commits alone: the same pages are laid out and encrypted again and
        // again, each time from what the commit before left.
        {"rows rewritten in place, a group each", 2, std::chrono::milliseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::uint32_t key = 0x5A17C3E9;
        std::vector<std::uint8_t> bytes = test::readBytes(test::dataFile("ypml.mdb"));
        for (int i = 0; i < 4; ++i) bytes[0x3E + i] ^= static_cast<std::uint8_t>(key >> (8 * i));
        applyPageCipher(bytes, key);
        const std::string path = dir.file("rc4.mdb");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        FileRows expected = testing::readAllRows(path);
        {
            OpenOptions options;
            options.writable = true;
            options.commitInterval = c.commitInterval;
            const auto database = Database::open(path, options);
            Edits edits(*database, expected);
            for (std::size_t row = 0; row < edits.rows("ypml"); ++row) {
                edits.set("ypml", row, "spec", filler(row, c.length));
            }
        }
        EXPECT_EQ(testing::readAllRows(path), expected);
        EXPECT_EQ(Database::open(path, {})->check(), std::vector<std::string>{});

        // Decrypted, the file is what every reader reads.
        std::vector<std::uint8_t> written = test::readBytes(path);
        applyPageCipher(written, key);
        for (int i = 0; i < 4; ++i) written[0x3E + i] ^= static_cast<std::uint8_t>(key >> (8 * i));
        const std::string plain = dir.file("plain.mdb");
        std::ofstream(plain, std::ios::binary)
            .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
        EXPECT_EQ(testing::readAllRows(plain), expected);
        EXPECT_EQ(testing::verifyWithEveryReader(plain), "");
    }
}

// A text index under the Chinese PRC sort order on one column must not stop a change to
// another column.
TEST(LocalOnlyWrite, ChineseSortedIndexDoesNotStopAnotherColumn) {
    const std::string source = std::string(SHOUPIN_LOCAL_ONLY_DATA) + "/100asp_88_BOOK.MDB";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " is absent";
    TempDir dir;
    const std::string path = dir.copyOf(source);
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Table& table = database->table("mytable");
        std::optional<int> target;
        for (std::size_t i = 0; i < table.columns().size(); ++i) {
            const Column& c = table.columns()[i];
            if (c.type == ColumnType::Text && !c.indexed && c.size >= 8) target = int(i);
        }
        ASSERT_TRUE(target) << "no unindexed text column";
        Edits edits(*database, expected);
        for (std::size_t row = 0; row < edits.rows("mytable"); ++row) {
            edits.set("mytable", row, table.columns()[std::size_t(*target)].name, text("SYZJ"));
        }
        // ASCII keys under Chinese PRC are those of General Legacy: the index column too.
        for (std::size_t row = 0; row < 20; ++row) {
            edits.set("mytable", row, "name", text("Book ") + filler(row, 5));
        }
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

}  // namespace
}  // namespace jet
