/*
 * Runs the query and connection against real Jet files, each copied into a temporary folder so the
 * fixtures stay untouched. The first tests open a copy read-only and compare field text, which is
 * in code page 936, with expected UTF-8. The last one edits and deletes through the query, closes
 * it, and then has external readers confirm what reached the file. Record numbers start at 1
 * throughout, while the grid's displayText counts rows from 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "database/backups.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/error.h"
#include "database/query.h"
#include "encoding/codepage936.h"
#include "fake_ports.h"
#include "oracle.h"
#include "run_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The query over the real engine, on read-only opened copies of the fixtures.
class QueryOnFixture : public ::testing::Test {
  protected:
    // Can be called again within a test, but not for a fixture whose copy is still in the folder,
    // because copy_file throws when the target exists.
    void open(const std::string& fixture, const std::string& table,
              const std::string& password = {}) {
        const fs::path copy = folder / fixture;
        fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / fixture, copy);
        // The password goes in through the fake login prompt, not through the connection string.
        ports.typedPassword = password;
        connection.setConnectionString(
            "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=" + copy.string() +
            ";Mode=Read");
        query.setSql("select * from " + table);
        query.open();
    }
    // Converts the current record's text to UTF-8 so it can be compared with the literals here. A
    // NULL that fieldText refuses still comes out as an exception.
    std::string field(const char* column) { return encoding::cp936ToUtf8(query.fieldText(column)); }

    // Order matters: the query uses the connection, which uses the ports, and destruction runs in
    // reverse, so the folder goes last, after the database has been let go.
    TempFolder folder;
    fake::Ports ports;
    database::Connection connection{ports};
    database::Query query{connection};
};

TEST_F(QueryOnFixture, ReadsTheMainFixtureInCodePage936) {
    open("ypml.mdb", "YPML");
    EXPECT_EQ(query.recordCount(), 202);
    EXPECT_EQ(query.columnCount(), 6);
    EXPECT_EQ(query.columnName(1), "name");
    EXPECT_EQ(field("NAME"), "阿莫西林胶囊0.25g");
    EXPECT_EQ(field("price"), "12.5");
    EXPECT_THROW(query.fieldText("vek"), database::Error);  // NULL text
    // Record 190 is the grid's row 189, so the next two checks read the same name by two routes.
    // Only fieldText passes through code page 936 and loses the emoji.
    query.moveTo(190);
    EXPECT_EQ(field("name"), "感冒灵?颗粒");  // no emoji in code page 936
    EXPECT_EQ(query.displayText(189, 1), "感冒灵😀颗粒");
    EXPECT_EQ(query.displayText(199, 2), "OLD");
    EXPECT_EQ(query.displayText(184, 1), "");
}

TEST_F(QueryOnFixture, ReadsOtherKindsInTheFixedLocale) {
    open("types.mdb", "ypml");
    // Doubles use a point and, when very large or small, an exponent; dates show their time even
    // at midnight. 1899-12-30 is day zero of Jet's date type, so a stored zero is a real date and
    // not a NULL.
    const std::tuple<int, const char*, std::string> cases[] = {
        {1, "long_src", "0"},
        {1, "dbl_src", "3.14159"},
        {1, "dt_src", "2024-01-15 00:00:00"},
        {1, "bool_src", "True"},
        {2, "memo_src", ""},  // NULL memo
        {2, "dt_src", "1899-12-30 00:00:00"},
        {2, "dbl_src", "-0.5"},
        {3, "dbl_src", "1e+20"},
        {3, "dt_src", "2000-02-29 12:34:56"},
        {5, "long_src", "2147483647"},
        {6, "long_src", "-2147483648"},
        {8, "dbl_src", "-1e-07"},
    };
    for (const auto& [record, column, text] : cases) {
        query.moveTo(record);
        EXPECT_EQ(field(column), text) << record << " " << column;
    }
    query.moveTo(5);
    // Unlike the NULL memo above, which reads as empty text, a NULL date throws.
    EXPECT_THROW(query.fieldText("dt_src"), database::Error);  // NULL date
    EXPECT_THROW(query.edit(), database::Error);               // opened read-only
}

TEST_F(QueryOnFixture, OpensAPasswordDatabaseOnlyWithItsPassword) {
    EXPECT_THROW(open("V2003_with-password.mdb", "Table1", "wrong"), std::exception);
    // A failed login must leave both query and connection closed, so that the same objects can be
    // used for the second attempt.
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(connection.connected());
    // The failed attempt had already made its copy, which would block the next one.
    fs::remove(folder / "V2003_with-password.mdb");
    // The brackets are not part of the name, and its letter case does not matter.
    open("V2003_with-password.mdb", "[table1]", "password");
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(field("data"), "One");
}

// Binary mode keeps the bytes exact, which the comparison with the backup relies on.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Edits, posts and the grid's deletion on a writable copy, read back by the independent readers.
TEST(QueryWrites, ReachTheFileAsTheReadersSeeIt) {
    SKIP_WITHOUT_MDB_READER();
    TempFolder folder;
    const fs::path copy = folder / "types.mdb";
    fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / "types.mdb", copy);
    // The copy inherits the fixture's permissions, which may not allow writing.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    // Taken before the connection opens the file, as the reference for the backup.
    const std::string original = bytesOf(copy);
    fake::Ports ports;
    database::Connection connection(ports);
    database::Query query(connection);
    connection.setConnectionString(database::buildConnectionString(copy.string()));
    query.setSql("select * from ypml");
    query.open();

    // One whole edit of one field. Each call posts before the next one moves to another record, so
    // no edit is left pending.
    const auto set = [&query](int record, const char* column, const std::string& utf8) {
        query.moveTo(record);
        query.edit();
        query.setFieldText(column, encoding::utf8ToCp936(utf8));
        query.post();
    };
    set(1, "short_dst", "ABCDEFG");
    set(1, "vek", "");
    set(3, "dbl_src", "2.5");
    set(3, "dt_src", "2001-02-03 04:05:06");
    set(7, "long_dst", "-12");
    set(7, "memo_dst", "板蓝根");
    query.moveTo(2);
    query.deleteCurrent();
    // One of 30 records is gone, and the position stays at 2, where the former third record now
    // stands.
    EXPECT_EQ(query.recordCount(), 29);
    EXPECT_EQ(query.recNo(), 2);
    // A deletion is in the file once it is done, while the table is still open.
    EXPECT_EQ(runProgram({"mdb-count", copy.string(), "ypml"}).out, "29\n");
    query.close();
    connection.close();

    const std::string file = copy.string();
    // The newest use of the backup list: its first entry holds the bytes from before any of these
    // edits.
    EXPECT_EQ(bytesOf(database::listBackups(file).at(0)), original);
    EXPECT_EQ(runProgram({"mdb-count", file, "ypml"}).out, "29\n");
    // "ABCDEFG" comes back as "ABCDE", cut to what the column holds. The emptied vek stays an
    // empty text, distinct from the NULL in the untouched long_dst of record 8.
    const std::tuple<const char*, long long, std::optional<std::string>> cells[] = {
        {"short_dst", 1, "ABCDE"},     {"vek", 1, ""},
        {"dbl_src", 3, "2.5"},         {"dt_src", 3, "2001-02-03T04:05:06.000Z"},
        {"long_dst", 7, "-12"},        {"memo_dst", 7, "板蓝根"},
        {"long_dst", 8, std::nullopt},
    };
    for (const auto& [column, id, value] : cells) {
        EXPECT_EQ(mdbReaderColumn(file, "ypml", "id", column).at(id), value) << column << " " << id;
    }
    // The deleted record must be absent by its id, not merely lower the count.
    EXPECT_FALSE(mdbReaderColumn(file, "ypml", "id", "name").contains(2));
    // A second, unrelated reader confirms that the memo text survived the conversion to code page
    // 936 and back.
    EXPECT_EQ(mdbToolsColumn(file, "ypml", "id", "memo_dst").at(7), "板蓝根");
}

}  // namespace
