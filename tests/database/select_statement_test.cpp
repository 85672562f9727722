#include "database/select_statement.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace {

using database::parseSelectStatement;

TEST(SelectStatement, TakesPlainBracketedAndBlankSeparatedNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"select * from ypml", "ypml"},
        {"SELECT * FROM Ypml", "Ypml"},
        {"select * from 药品目录", "药品目录"},
        {"select * from [drug list]", "drug list"},
        {"select *from[drug list]  ", "drug list"},
        {"  select  *  from  t_1\t", "t_1"},
        {"select * from drug list", "drug list"},
        {"select * from drug list where name is null", "drug list"},
        {"select * from ypml order by name", "ypml"},
    };
    for (const auto& [statement, table] : cases) {
        EXPECT_EQ(parseSelectStatement(statement).table, table) << statement;
    }
}

TEST(SelectStatement, ReadsTheSortKeys) {
    const database::SelectStatement statement = parseSelectStatement(
        "select * from ypml where vek is null order by [spec] DESC, name asc, id");
    ASSERT_EQ(statement.orderBy.size(), 3u);
    EXPECT_EQ(statement.orderBy[0].column, "spec");
    EXPECT_TRUE(statement.orderBy[0].descending);
    EXPECT_EQ(statement.orderBy[1].column, "name");
    EXPECT_FALSE(statement.orderBy[1].descending);
    EXPECT_EQ(statement.orderBy[2].column, "id");
    EXPECT_NE(statement.where, nullptr);
    EXPECT_EQ(parseSelectStatement("select * from ypml").where, nullptr);
}

TEST(SelectStatement, RefusesEverythingElse) {
    for (const char* statement : {
             "select * from ",
             "select * from    ",
             "select * from ypml; drop table ypml",
             "select * from []",
             "select * from [ypml",
             "select name from ypml",
             "select * fromypml",
             "delete from ypml",
             "select * from ypml'",
             "select * from a.b",
             "select * from ypml where",
             "select * from ypml where name =",
             "select * from ypml where name = 'x",
             "select * from ypml where (name = 'x'",
             "select * from ypml where name not = 'x'",
             "select * from ypml where name is 'x'",
             "select * from ypml where name between 1",
             "select * from ypml where name in ()",
             "select * from ypml where id = 1 + 2",
             "select * from ypml order name",
             "select * from ypml order by",
             "select * from ypml order by name, ",
             "select * from ypml where name = 'x' extra",
             "select * from ypml where d = #2024-02-30#",
             "select * from ypml where clng(id) = 1",
             "select * from ypml where len() = 1",
             "select * from ypml where len(name, 2) = 1",
             "select * from ypml where len(name = 1",
         }) {
        EXPECT_THROW(parseSelectStatement(statement), database::Error) << statement;
    }
}

jet::Column column(const char* name, jet::ColumnType type) {
    jet::Column c;
    c.name = name;
    c.type = type;
    return c;
}

// One record of every kind the conditions meet: text, number, NULL, yes/no, a date.
class Condition : public testing::Test {
  protected:
    std::vector<jet::Column> columns = {
        column("name", jet::ColumnType::Text),      column("vek", jet::ColumnType::Text),
        column("price", jet::ColumnType::Currency), column("qty", jet::ColumnType::Long),
        column("ok", jet::ColumnType::Boolean),     column("made", jet::ColumnType::DateTime),
        column("drug name", jet::ColumnType::Text),
    };
    std::vector<jet::Value> record = {
        std::u16string(u"Amoxicillin 阿莫西林"),
        jet::Value{},
        jet::Currency{125000},
        std::int32_t{7},
        true,
        jet::DateTime{45323.5},  // 2024-02-01 12:00
        std::u16string(u"x"),
    };

    bool accepts(const std::string& condition) {
        const database::SelectStatement statement =
            parseSelectStatement("select * from t where " + condition);
        return statement.where->bind(columns)->accepts(record);
    }
};

TEST_F(Condition, FollowsJetsRules) {
    const std::pair<const char*, bool> cases[] = {
        {"vek is null", true},
        {"vek is not null", false},
        {"name is null", false},
        {"not vek is null", false},
        {"name = 'AMOXICILLIN 阿莫西林'", true},  // letter case does not count
        {"name <> \"amoxicillin 阿莫西林\"", false},
        {"name > 'Amox'", true},
        {"name < 'B'", true},
        {"qty = 7", true},
        {"qty >= 7.5", false},
        {"qty between 1 and 7", true},
        {"qty not between 8 and 10", true},
        {"price = 12.5", true},
        {"price < -1", false},
        {"qty in (1, 2, 7)", true},
        {"qty not in (1, 2)", true},
        {"qty in (1, null)", false},
        {"qty = '7'", true},  // a text that is a number compares as one
        {"ok", true},
        {"ok = true", true},
        {"ok = false", false},
        {"not ok", false},
        {"made > #2024-02-01#", true},
        {"made < #2/2/2024#", true},
        {"made = #2024-02-01 12:00:00#", true},
        {"name like 'amox*'", true},
        {"name like 'Amox%'", true},
        {"name like '*阿莫?林'", true},
        {"name like '[a-c]*'", true},
        {"name like '[!a]*'", false},
        {"name like 'Amox'", false},
        {"name not like 'x*'", true},
        {"qty like '#'", true},
        {"vek like '*'", false},
        // Null in And, Or and comparisons: False wins in And, True in Or, else Null (not kept).
        {"vek = 'A' or qty = 7", true},
        {"vek = 'A' and qty = 7", false},
        {"not (vek = 'A')", false},
        {"vek = 'A' or vek <> 'A'", false},
        {"(qty = 7 or qty = 8) and not ok = false", true},
        {"[drug name] = 'x'", true},
        {"NAME LIKE 'a*' AND QTY BETWEEN 7 AND 7", true},
        {"not (qty between null and 5)", true},  // Between's False side wins over Null
        // The engine's functions, the same as in validation rules.
        {"len(name) = 16", true},
        {"Left(name, 4) = 'amox' and right([drug name], 1) = 'X'", true},
        {"nz(vek, 'none') = 'none'", true},
        {"isnull(vek) and not isnull(name)", true},
        {"ucase(name) like 'AMOX*'", true},
        {"instr(name, '西林') = 15", true},
        {"mid(name, 13, 2) in ('阿莫', 'x')", true},
        {"trim(' a ') = 'a' and lcase('AB') = 'ab'", true},
        {"made < now() and date() > #2024-01-01#", true},
    };
    for (const auto& [condition, expected] : cases) {
        EXPECT_EQ(accepts(condition), expected) << condition;
    }
}

TEST_F(Condition, NamesAColumnTheTableLacksWithTheNearestOnes) {
    const database::SelectStatement statement =
        parseSelectStatement("select * from t where nmae is null");
    try {
        statement.where->bind(columns);
        FAIL() << "bound";
    } catch (const database::Error& error) {
        EXPECT_STREQ(
            error.what(),
            "the condition names no column of the table: \"nmae\" (did you mean \"name\"?)");
    }
}

TEST_F(Condition, RefusesTextThatIsNoNumberAgainstANumber) {
    EXPECT_THROW(accepts("qty = 'seven'"), database::Error);
}

}  // namespace
