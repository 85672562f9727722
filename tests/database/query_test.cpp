#include "database/query.h"

#include <gtest/gtest.h>

#include "database/connection_string.h"
#include "database/error.h"
#include "encoding/codepage936.h"
#include "fake_database.h"
#include "fake_ports.h"

namespace {

using jet::ColumnType;

// One record of every kind of column, behind the query's text border.
class QueryOnFake : public ::testing::Test {
  protected:
    QueryOnFake() {
        fake::TableData table;
        table.name = "Kinds";
        table.columns = {
            fake::column("text", ColumnType::Text, 20), fake::column("memo", ColumnType::Memo),
            fake::column("yes", ColumnType::Boolean),   fake::column("byte", ColumnType::Byte),
            fake::column("int", ColumnType::Integer),   fake::column("long", ColumnType::Long),
            fake::column("big", ColumnType::BigInt),    fake::column("single", ColumnType::Single),
            fake::column("double", ColumnType::Double), fake::column("money", ColumnType::Currency),
            fake::column("when", ColumnType::DateTime), fake::column("guid", ColumnType::Guid),
            fake::column("dec", ColumnType::Numeric),   fake::column("blob", ColumnType::Binary),
            fake::column("counter", ColumnType::Long),
        };
        table.columns[12].precision = 6;
        table.columns[12].scale = 2;
        table.columns[14].autonumber = true;
        jet::Guid guid;
        for (std::uint8_t i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(i + 1);
        table.rows = {{u"阿a😀", jet::Value{}, true, std::uint8_t{7}, std::int16_t{-2},
                       std::int32_t{2147483647}, std::int64_t{-9000000000}, 0.1f, 1.0 / 3,
                       jet::Currency{-125000}, jet::DateTime{-1.25}, guid, jet::Decimal{"12.30"},
                       jet::Binary{1, 2}, std::int32_t{5}},
                      {jet::Value{}, u"", false, std::uint8_t{0}, std::int16_t{0}, std::int32_t{0},
                       std::int64_t{0}, 1e20f, 1e20, jet::Currency{10000}, jet::DateTime{36585.5},
                       guid, jet::Decimal{"0.00"}, jet::Binary{}, std::int32_t{6}}};
        tables.push_back(std::move(table));
    }

    database::ConnectionOptions options() {
        database::ConnectionOptions o;
        o.backup = false;
        o.opener = [this](const std::string& path, const jet::OpenOptions&) {
            auto database = std::make_unique<fake::Database>(path, tables);
            database->fileFormat = format;
            database->fileCodePage = codePage;
            return database;
        };
        return o;
    }

    void open() {
        connection.setConnectionString(database::buildConnectionString("/fake.mdb"));
        query.setSql("select * from kinds");
        query.open();
    }
    std::string utf8Field(const char* column) {
        return encoding::cp936ToUtf8(query.fieldText(column));
    }
    std::size_t indexOf(std::string_view name) const {
        const auto& columns = tables[0].columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name == name) return i;
        }
        throw std::out_of_range(std::string(name));
    }
    const jet::Value& stored(std::size_t row, std::size_t column) {
        return tables[0].rows.at(row).at(column);
    }

    std::vector<fake::TableData> tables;
    jet::Format format = jet::Format::Jet4;
    int codePage = 1252;
    fake::Ports ports;
    database::Connection connection{ports, options()};
    database::Query query{connection};
};

TEST_F(QueryOnFake, ReadsEveryKindAsTextInTheOneLocale) {
    open();
    const std::pair<const char*, std::string> cases[] = {
        {"text", "阿a?"},  // no emoji in code page 936
        {"memo", ""},      // a memo NULL
        {"yes", "True"},
        {"byte", "7"},
        {"int", "-2"},
        {"long", "2147483647"},
        {"big", "-9000000000"},
        {"single", "0.1"},
        {"double", "0.3333333333333333"},
        {"money", "-12.5"},
        {"when", "1899-12-29 06:00:00"},
        {"guid", "{04030201-0605-0807-090A-0B0C0D0E0F10}"},
        {"dec", "12.30"},
    };
    for (const auto& [column, text] : cases) EXPECT_EQ(utf8Field(column), text) << column;
    EXPECT_EQ(utf8Field("TEXT"), "阿a?");
    EXPECT_THROW(query.fieldText("blob"), database::Error);
    EXPECT_THROW(query.fieldText("missing"), database::Error);

    query.next();
    EXPECT_THROW(query.fieldText("text"), database::Error);  // a text NULL
    EXPECT_EQ(utf8Field("single"), "1e+20");
    EXPECT_EQ(utf8Field("money"), "1");
    EXPECT_EQ(utf8Field("when"), "2000-02-29 12:00:00");
}

TEST_F(QueryOnFake, SetsEveryKindFromTextAndRefusesWhatItIsNot) {
    open();
    query.edit();
    const std::tuple<const char*, std::string, jet::Value> accepted[] = {
        {"text", "ABCDEFGHIJKLMN", u"ABCDEFGHIJ"},  // cut to the column's ten characters
        {"text", "", u""},
        {"memo", "板蓝根", u"板蓝根"},
        {"yes", "false", false},
        {"yes", "-1", true},
        {"byte", "255", std::uint8_t{255}},
        {"int", " -32768 ", std::int16_t{-32768}},
        {"long", "+42", std::int32_t{42}},
        {"big", "9000000000", std::int64_t{9000000000}},
        {"single", "2.5", 2.5f},
        {"double", "-1e-7", -1e-7},
        {"money", "3.14159", jet::Currency{31416}},
        {"money", "-0.00005", jet::Currency{-1}},
        {"when", "2000-02-29 23:59:59", jet::DateTime{36585 + 86399.0 / 86400}},
        {"when", "1899-12-29 06:00", jet::DateTime{-1.25}},
        {"when", "1970-01-01", jet::DateTime{25569}},
        {"guid", "{04030201-0605-0807-090A-0B0C0D0E0F10}", stored(0, 11)},
        {"dec", "-1.5", jet::Decimal{"-1.50"}},
        {"dec", "0007", jet::Decimal{"7.00"}},
    };
    for (const auto& [column, text, value] : accepted) {
        query.setFieldText(column, encoding::utf8ToCp936(text));
        query.post();
        EXPECT_EQ(stored(0, indexOf(column)), value) << column << " = " << text;
        query.edit();
    }
    const std::pair<const char*, const char*> refused[] = {
        {"yes", "maybe"},      {"byte", "256"},
        {"byte", "-1"},        {"int", "32768"},
        {"long", "12a"},       {"long", ""},
        {"big", "1.5"},        {"single", "1e39"},
        {"double", "AMXL"},    {"double", "nan"},
        {"money", "1,5"},      {"when", "2001-02-29"},
        {"when", "29.2.2000"}, {"when", "2000-01-01 24:00"},
        {"guid", "{0403}"},    {"dec", "1.234"},
        {"dec", "12345.6"},    {"blob", "01"},
        {"counter", "7"},      {"nothing", "x"},
    };
    for (const auto& [column, text] : refused) {
        EXPECT_THROW(query.setFieldText(column, text), database::Error) << column << " = " << text;
    }
}

TEST_F(QueryOnFake, PositionsAndStatesFollowTheDataset) {
    EXPECT_THROW(query.recordCount(), database::Error);
    EXPECT_THROW(query.recNo(), database::Error);
    open();
    EXPECT_EQ(query.recordCount(), 2);
    EXPECT_EQ(query.recNo(), 1);
    EXPECT_THROW(query.setFieldText("text", "x"), database::Error);  // not editing
    query.edit();
    query.setFieldText("text", "changed");
    EXPECT_EQ(query.displayText(0, 0), "changed");
    query.cancel();
    EXPECT_EQ(query.displayText(0, 0), "阿a😀");
    EXPECT_EQ(tables[0].updates, 0);

    query.edit();
    query.setFieldText("long", "1");
    query.next();  // posts first
    EXPECT_EQ(stored(0, 5), jet::Value(std::int32_t{1}));
    EXPECT_EQ(query.recNo(), 2);
    query.next();
    EXPECT_EQ(query.recNo(), 2);  // stays on the last
    query.moveTo(1);
    EXPECT_EQ(query.recNo(), 1);
    EXPECT_THROW(query.moveTo(3), database::Error);
    EXPECT_THROW(query.moveTo(0), database::Error);

    query.close();
    EXPECT_FALSE(query.isOpen());
    query.close();  // harmless
}

TEST_F(QueryOnFake, TheGridReadsColumnsAndCellsOnDemand) {
    tables[0].rows.resize(2);
    for (int i = 0; i < 2000; ++i) tables[0].rows.push_back(tables[0].rows[1]);
    open();
    EXPECT_EQ(tables[0].reads, 1);  // only the current record
    EXPECT_EQ(query.columnCount(), 15);
    EXPECT_EQ(query.columnName(10), "when");
    EXPECT_EQ(query.displayText(1500, 0), "");
    EXPECT_EQ(query.displayText(1500, 3), "0");
    EXPECT_EQ(query.displayText(1500, 13), "(Binary)");
    EXPECT_EQ(query.displayText(0, 1), "");
    EXPECT_EQ(tables[0].reads, 2);
    query.displayText(1500, 4);
    EXPECT_EQ(tables[0].reads, 2);  // cached
    EXPECT_THROW(query.displayText(2002, 0), database::Error);
}

TEST_F(QueryOnFake, DeletesTheCurrentRecord) {
    open();
    query.moveTo(2);
    query.deleteCurrent();
    EXPECT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.recNo(), 1);
    EXPECT_TRUE(tables[0].deleted[1]);
    query.deleteCurrent();
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.recNo(), -1);
    EXPECT_THROW(query.deleteCurrent(), database::Error);
}

TEST_F(QueryOnFake, AnInsertedBlankRecordIsNeverSaved) {
    tables[0].rows.clear();
    open();
    EXPECT_EQ(query.recNo(), -1);
    query.edit();
    EXPECT_EQ(query.recNo(), -1);
    EXPECT_EQ(query.fieldText("memo"), "");
    EXPECT_THROW(query.fieldText("text"), database::Error);
    query.setFieldText("text", "x");
    EXPECT_THROW(query.post(), database::Error);
    query.cancel();
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.recNo(), -1);
}

// An Access 97 text column counts its size in bytes of the file's code page.
TEST_F(QueryOnFake, AccessNinetySevenTextIsCutToItsSizeInBytes) {
    format = jet::Format::Jet3;
    tables[0].columns[0].size = 10;
    const std::tuple<int, std::string, std::u16string> cases[] = {
        {936, "阿莫西林胶囊", u"阿莫西林胶"},  // five characters of two bytes
        {936, "ABC阿莫西林", u"ABC阿莫西"},    // nine bytes; the next would make eleven
        {936, "ABCDEFGHIJKL", u"ABCDEFGHIJ"},
        {1252, "ABCDEFGHIJKL", u"ABCDEFGHIJ"},
    };
    for (const auto& [page, text, kept] : cases) {
        codePage = page;
        open();
        query.edit();
        query.setFieldText("text", encoding::utf8ToCp936(text));
        query.post();
        EXPECT_EQ(stored(0, 0), jet::Value(kept)) << page << " " << text;
        query.close();
        connection.close();
    }
}

}  // namespace
