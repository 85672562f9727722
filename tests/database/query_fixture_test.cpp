#include <gtest/gtest.h>

#include <filesystem>

#include "database/connection.h"
#include "database/error.h"
#include "database/query.h"
#include "encoding/codepage936.h"
#include "fake_ports.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The query over the real engine, on read-only opened copies of the fixtures.
class QueryOnFixture : public ::testing::Test {
  protected:
    void open(const std::string& fixture, const std::string& table,
              const std::string& password = {}) {
        const fs::path copy = folder / fixture;
        fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / fixture, copy);
        ports.typedPassword = password;
        connection.setConnectionString(
            "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=" + copy.string() +
            ";Mode=Read");
        query.setSql("select * from " + table);
        query.open();
    }
    std::string field(const char* column) { return encoding::cp936ToUtf8(query.fieldText(column)); }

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
    query.moveTo(190);
    EXPECT_EQ(field("name"), "感冒灵?颗粒");  // no emoji in code page 936
    EXPECT_EQ(query.displayText(189, 1), "感冒灵😀颗粒");
    EXPECT_EQ(query.displayText(199, 2), "OLD");
    EXPECT_EQ(query.displayText(184, 1), "");
}

TEST_F(QueryOnFixture, ReadsOtherKindsInTheFixedLocale) {
    open("types.mdb", "ypml");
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
    EXPECT_THROW(query.fieldText("dt_src"), database::Error);  // NULL date
    EXPECT_THROW(query.edit(), database::Error);               // opened read-only
}

TEST_F(QueryOnFixture, OpensAPasswordDatabaseOnlyWithItsPassword) {
    EXPECT_THROW(open("V2003_with-password.mdb", "Table1", "wrong"), std::exception);
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(connection.connected());
    fs::remove(folder / "V2003_with-password.mdb");
    open("V2003_with-password.mdb", "[table1]", "password");
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(field("data"), "One");
}

}  // namespace
