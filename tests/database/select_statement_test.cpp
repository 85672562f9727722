#include "database/select_statement.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace {

using database::tableOfSelectStatement;

TEST(SelectStatement, TakesPlainAndBracketedNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"select * from ypml", "ypml"},
        {"SELECT * FROM Ypml", "Ypml"},
        {"select * from 药品目录", "药品目录"},
        {"select * from [drug list]", "drug list"},
        {"select *from[drug list]  ", "drug list"},
        {"  select  *  from  t_1\t", "t_1"},
    };
    for (const auto& [statement, table] : cases) {
        EXPECT_EQ(tableOfSelectStatement(statement), table) << statement;
    }
}

TEST(SelectStatement, RefusesEverythingElse) {
    for (const char* statement : {
             "select * from ",
             "select * from    ",
             "select * from drug list",
             "select * from ypml; drop table ypml",
             "select * from ypml where 1=1",
             "select * from []",
             "select * from [ypml",
             "select name from ypml",
             "select * fromypml",
             "delete from ypml",
             "select * from ypml'",
             "select * from a.b",
         }) {
        EXPECT_THROW(tableOfSelectStatement(statement), database::Error) << statement;
    }
}

}  // namespace
