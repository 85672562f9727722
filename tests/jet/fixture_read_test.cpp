// Reading the fixtures through the API: every live row of every table, and values whose
// storage is special (compressed text, long values, limits, NULL against "").
#include <gtest/gtest.h>

#include "jet/value_text.h"
#include "lane_record.h"
#include "table/table_impl.h"
#include "test_files.h"

namespace jet {
namespace {

using test::dataFile;

// One file for the parameterized test below. The members are filled in declaration order, so a
// case may leave out the password and get the empty string, while codePage must at least be given
// as {}.
struct FixtureCase {
    const char* file;
    Format format;
    // Copied unchanged into OpenOptions, so {} opens the file with no code page named by the
    // caller.
    std::optional<int> codePage;
    const char* password = "";
};

class EveryFixture : public ::testing::TestWithParam<FixtureCase> {};

// Rows read one by one through rowIds and readRow are the reference. The plain scan is held
// against them, and the scans in lanes are then held against the plain scan, so a failure in the
// first comparison makes the later ones hard to interpret.
TEST_P(EveryFixture, ScansEveryRowAndCountsMatchTheTableDefinitions) {
    const FixtureCase& c = GetParam();
    OpenOptions options;
    options.codePage = c.codePage;
    options.password = c.password;
    const auto database = Database::open(dataFile(c.file), options);
    EXPECT_EQ(database->format(), c.format);
    for (const std::string& name : database->tableNames()) {
        Table& table = database->table(name);
        const std::vector<RowId> rows = table.rowIds();
        // Two independent sources have to agree here: the row ids found by walking the table and
        // the count the table reports.
        EXPECT_EQ(rows.size(), table.rowCount()) << name;
        std::vector<std::pair<RowId, std::vector<Value>>> read;
        for (const RowId row : rows) {
            read.emplace_back(row, table.readRow(row));
            EXPECT_EQ(read.back().second.size(), table.columns().size()) << name;
        }
        // A scan gives the same rows in the same order.
        std::vector<std::pair<RowId, std::vector<Value>>> scanned;
        // The visitor gets a mutable reference to the values, so they are copied into the list
        // together with their row id.
        table.scan(
            [&](RowId row, std::vector<Value>& values) { scanned.emplace_back(row, values); });
        EXPECT_TRUE(scanned == read) << name;
        // So does a scan in lanes, however its batches are cut and dealt to the lanes.
        std::vector<std::vector<Value>> values;
        // The lane record holds values without row ids, so the ids are dropped before comparing.
        for (const auto& row : scanned) values.push_back(row.second);
        for (const std::size_t lanes : {1, 2, 3}) {
            for (const std::size_t pages : {1, 2}) {
                test::LaneRecord record(lanes);
                // The overload that also takes a page count is reached through TableImpl. The cast
                // is to a reference, so a table of another class would throw std::bad_cast instead
                // of giving a null pointer.
                dynamic_cast<TableImpl&>(table).scanInLanes(lanes, pages, record.visitor());
                // Vector equality depends on order, so the lanes must deliver the rows in scan
                // order and not merely the same set of rows.
                EXPECT_TRUE(record.done == values) << name << ": " << lanes << " lanes";
            }
        }
        // A fresh record is needed, as done would otherwise still hold the rows of an earlier run.
        // This call names no page count.
        test::LaneRecord record(2);
        table.scanInLanes(2, record.visitor());
        EXPECT_TRUE(record.done == values) << name;
    }
}

// What the visitor throws is its own (a condition that cannot be evaluated, a full output), not
// data the engine could not handle.
TEST(Scan, PassesTheVisitorsOwnFailureOnAsItIs) {
    // The table needs at least one row, since with none the visitor would not run and nothing
    // would be thrown.
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    Table& table = database->table("ypml");
    try {
        table.scan([](RowId, std::vector<Value>&) { throw Error("the visitor's own"); });
        ADD_FAILURE() << "scanned";
    } catch (const Error& e) {
        // The visitor throws the engine's own error type, so catching it proves little. The exact
        // text shows that nothing, such as a file or table name, was added on the way out.
        EXPECT_STREQ(e.what(), "the visitor's own");
    }
    // An exception from outside the engine's error type must arrive with its type intact, not
    // turned into a jet Error.
    EXPECT_THROW(table.scan([](RowId, std::vector<Value>&) { throw std::length_error("x"); }),
                 std::length_error);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EveryFixture,
    ::testing::Values(FixtureCase{"ypml.mdb", Format::Jet4, {}},
                      FixtureCase{"types.mdb", Format::Jet4, {}},
                      FixtureCase{"indexed.mdb", Format::Jet4, {}},
                      FixtureCase{"spaces.mdb", Format::Jet4, {}},
                      FixtureCase{"empty.mdb", Format::Jet4, {}},
                      FixtureCase{"delColTestV1997.mdb", Format::Jet3, 1252},
                      FixtureCase{"delTestV1997.mdb", Format::Jet3, 1252},
                      FixtureCase{"overflowTestV1997.mdb", Format::Jet3, 1252},
                      FixtureCase{"testV1997.mdb", Format::Jet3, {}},
                      FixtureCase{"indexTestV1997.mdb", Format::Jet3, {}},
                      FixtureCase{"test2V1997.mdb", Format::Jet3, 1252},
                      FixtureCase{"delColTestV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"delTestV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"fixedNumericTestV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"fixedTextTestV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"overflowTestV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"testIndexPropertiesV2000.mdb", Format::Jet4, {}},
                      FixtureCase{"testUnicodeCompV2003.mdb", Format::Jet4, {}},
                      FixtureCase{"testV2007.accdb", Format::Ace, {}},
                      FixtureCase{"complexDataTestV2010.accdb", Format::Ace, {}},
                      FixtureCase{"testEmoticonsV2010.accdb", Format::Ace, {}},
                      FixtureCase{"extDateTestV2019.accdb", Format::Ace, {}},
                      FixtureCase{"withdeletedcol.accdb", Format::Ace, {}},
                      FixtureCase{"withinsertedcol.accdb", Format::Ace, {}},
                      FixtureCase{"longtext.accdb", Format::Ace, {}},
                      FixtureCase{"V2003_with-password.mdb", Format::Jet4, {}, "password"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so types.mdb becomes
        // types_mdb. Names must also stay unique: two files differing only in punctuation would
        // collide.
        std::string name = info.param.file;
        for (char& ch : name) {
            // isalnum is undefined for negative values, which a plain char can hold, hence the
            // cast.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Rows by their autonumber id.
std::map<std::int32_t, std::vector<Value>> rowsById(Table& table) {
    // A repeated id would overwrite the earlier row, leaving the map smaller than the table.
    // Callers that depend on every row check the size.
    std::map<std::int32_t, std::vector<Value>> rows;
    // The optional is dereferenced unchecked, so the table must have a column named id.
    const int id = *table.findColumn("id");
    for (const RowId row : table.rowIds()) {
        std::vector<Value> values = table.readRow(row);
        // std::move is only a cast, and the values are moved when the assignment runs, after the
        // key has been read from them. A NULL id would throw from std::get.
        rows[std::get<std::int32_t>(values[id])] = std::move(values);
    }
    return rows;
}

TEST(FixtureValues, TextKeepsEmptyAgainstNullAndCharactersOutsideTheBmp) {
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    // The scan test above opens the same table as ypml, so the lookup must work in either case.
    Table& table = database->table("YPML");
    const int name = *table.findColumn("Name");
    const auto rows = rowsById(table);
    ASSERT_EQ(rows.size(), 202u);
    // Row 182 holds an empty string and row 185 holds NULL. std::get would throw if the empty
    // string came back as NULL.
    EXPECT_EQ(std::get<std::u16string>(rows.at(182)[name]), u"");
    EXPECT_TRUE(isNull(rows.at(185)[name]));
    // The emoji takes two UTF-16 units, a surrogate pair, and both must survive in order.
    EXPECT_EQ(std::get<std::u16string>(rows.at(190)[name]), u"感冒灵😀颗粒");
    // The leading and trailing spaces are part of the value and must not be trimmed.
    EXPECT_EQ(std::get<std::u16string>(rows.at(189)[name]), u" 板蓝根颗粒 ");
    EXPECT_EQ(std::get<std::u16string>(rows.at(191)[name]), u"价格€5");
    // Currency counts ten-thousandths, so 125000 is 12.5.
    EXPECT_EQ(std::get<Currency>(rows.at(1)[*table.findColumn("price")]).tenThousandths, 125000);
}

TEST(FixtureValues, NumbersDatesBooleansAndLongMemos) {
    const auto database = Database::open(dataFile("types.mdb"), {});
    Table& table = database->table("ypml");
    const auto rows = rowsById(table);
    const int memo = *table.findColumn("memo_src");
    const int number = *table.findColumn("long_src");
    const int date = *table.findColumn("dt_src");
    const int flag = *table.findColumn("bool_src");
    std::set<std::size_t> memoLengths;
    std::set<std::int32_t> longs;
    for (const auto& [id, values] : rows) {
        // NULL memos hold another alternative of the variant and are passed over. The length is in
        // UTF-16 units, not bytes.
        if (const auto* text = std::get_if<std::u16string>(&values[memo])) {
            memoLengths.insert(text->size());
        }
        if (const auto* value = std::get_if<std::int32_t>(&values[number])) longs.insert(*value);
    }
    // Inline, single-page and page-chain memos.
    EXPECT_TRUE(memoLengths.count(300) && memoLengths.count(3000) && memoLengths.count(10000));
    // The smallest value is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    EXPECT_TRUE(longs.count(2147483647) && longs.count(-2147483647 - 1) && longs.count(-1));
    EXPECT_EQ(formatDateTime(std::get<DateTime>(rows.at(3)[date])), "2000-02-29T12:34:56");
    EXPECT_EQ(std::get<bool>(rows.at(1)[flag]), true);
    EXPECT_EQ(std::get<bool>(rows.at(2)[flag]), false);
}

TEST(FixtureValues, DeletedAndMovedRowsAreSkippedAndFollowed) {
    for (const char* file : {"delTestV2000.mdb", "overflowTestV2000.mdb", "delTestV1997.mdb",
                             "overflowTestV1997.mdb"}) {
        OpenOptions options;
        // The same code page is given for all four files, the Jet 4 ones included.
        options.codePage = 1252;
        const auto database = Database::open(dataFile(file), options);
        Table& table = database->table(database->tableNames().at(0));
        std::set<std::string> texts;
        for (const RowId row : table.rowIds()) {
            // Text is gathered from every column, so the check below does not depend on column
            // names.
            for (const Value& value : table.readRow(row)) {
                if (const auto* text = std::get_if<std::u16string>(&value)) {
                    texts.insert(toUtf8(*text));
                }
            }
        }
        EXPECT_EQ(table.rowIds().size(), table.rowCount()) << file;
        // The two texts are expected just in the overflow files; the others are checked by row
        // count alone.
        if (std::string(file).find("overflow") != std::string::npos) {
            // The rows Access moved to other pages, reached through their home slots.
            EXPECT_TRUE(texts.count("row4col1") && texts.count("row7col1")) << file;
        }
    }
}

TEST(FixtureValues, NumericKeepsItsExactDigitsAndGuidsTheirBraces) {
    const auto database = Database::open(dataFile("fixedNumericTestV2000.mdb"), {});
    Table& table = database->table("test");
    bool sawDecimal = false;
    for (const RowId row : table.rowIds()) {
        for (const Value& value : table.readRow(row)) {
            if (const auto* number = std::get_if<Decimal>(&value)) {
                // Without this flag the test would pass on a table that gave no decimals at all.
                sawDecimal = true;
                EXPECT_NE(number->digits.find_first_of("0123456789"), std::string::npos);
            }
        }
    }
    EXPECT_TRUE(sawDecimal);
    Guid guid;
    for (int i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(i);
    // The first three groups are stored low byte first, so bytes 00 01 02 03 print as 03020100 and
    // 04 05 as 0504. The last eight bytes print in stored order.
    EXPECT_EQ(formatGuid(guid), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
}

// Access 2010 computed these from their expressions (the values Access shows); each is stored
// behind a header, as its own type (ResultType) stores it, whatever type the definition names.
TEST(FixtureValues, CalculatedColumnsGiveTheValuesAccessComputed) {
    const auto database = Database::open(dataFile("calcFieldTestV2010.accdb"), {});
    Table& table = database->table("Table1");
    // The inner lists follow the order of rowIds, so the first entries belong to one row: "Wayne,
    // Bruce" has the 12 characters that LastFirstLen gives.
    const std::vector<std::pair<const char*, std::vector<const char*>>> kExpected = {
        {"LastFirst", {"Wayne, Bruce", "Simpson, Bart", "Doe, John", "User, Test"}},
        {"LastFirstLen", {"12", "13", "9", "10"}},
        {"MonthlySalary", {"83333.3333", "-0.0833", "0", "8.3333"}},
        {"IsRich", {"True", "False", "False", "False"}},
        {"AllNames",
         {"Wayne, Bruce=Wayne, Bruce", "Simpson, Bart=Simpson, Bart", "Doe, John=Doe, John",
          "User, Test=User, Test"}},
        {"WeeklySalary", {"19230.7692307692", "-0.0192307692307692", "0", "1.92307692307692"}},
        {"BoolTest", {"True", "True", "True", "True"}},
        {"DecimalTest", {"50.325000", "-36.222200", "0.012300", "102030405060.654321"}},
        {"FloatTest", {"2583.2092", "0.0035889593", "0", "1.27413e-10"}},
        {"BigNumTest",
         {"56505085819.424791296572280180", "-0.0784734499180612994241100748", "0.00000000",
          "0.0000002787019289824216980830"}},
    };
    const std::vector<RowId> rows = table.rowIds();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& [name, values] : kExpected) {
        const int position = table.findColumn(name).value();
        const Column& column = table.columns()[static_cast<std::size_t>(position)];
        EXPECT_TRUE(column.calculated) << name;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(formatValueText(table.readRow(rows[row])[static_cast<std::size_t>(position)],
                                      column),
                      values[row])
                << name << " row " << row;
        }
    }
    // An ordinary column of the same table shows that the flag is not simply set for all of them.
    EXPECT_FALSE(table.columns()[static_cast<std::size_t>(*table.findColumn("City"))].calculated);
}

TEST(FixtureValues, FormatsOfExactValues) {
    struct DateCase {
        double days;
        const char* text;
    };
    // The whole part counts days from 1899-12-30 and the fraction runs forward within the day,
    // even for negatives: -1.25 is one day back, then a quarter day on, 06:00. A value 1e-9 short
    // of day 2 must round up to midnight, carrying into the date.
    for (const DateCase& c :
         {DateCase{0.0, "1899-12-30T00:00:00"}, DateCase{-1.25, "1899-12-29T06:00:00"},
          DateCase{2.0 - 1e-9, "1900-01-01T00:00:00"}, DateCase{36585.5, "2000-02-29T12:00:00"}}) {
        EXPECT_EQ(formatDateTime(DateTime{c.days}), c.text) << c.days;
    }
    // A day count far beyond any calendar date gives no text.
    EXPECT_FALSE(formatDateTime(DateTime{1e300}).has_value());
    // The whole part is zero, so the sign cannot be taken from it.
    EXPECT_EQ(formatCurrency(Currency{-1}), "-0.0001");
    // The smallest 64-bit value has no positive counterpart in its type, so a plain negation
    // before formatting would overflow.
    EXPECT_EQ(formatCurrency(Currency{INT64_MIN}), "-922337203685477.5808");
    // The second field counts ten-millionths of a second: 819123456789 is 81912.3456789 seconds,
    // or 22:45:12.3456789. The first counts days from 0001-01-01 as day 0.
    EXPECT_EQ(formatExtendedDateTime({"0000000000000737954:0000000819123456789:7"}),
              "2021-06-14T22:45:12.3456789");
    // Two bytes fill three base64 characters, and one padding sign completes the group of four.
    EXPECT_EQ(base64({'M', 'a'}), "TWE=");
}

}  // namespace
}  // namespace jet
