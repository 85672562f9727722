// The batch run and table selection over an SQLite file, through the same switching connection
// the windows and the command line use: the order by key, pages, transactions and refusals.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <fstream>
#include <string>
#include <vector>

#include "../fake_ports.h"
#include "database/batch_run.h"
#include "database/error.h"
#include "database/switching_connection.h"
#include "database/table_selection.h"
#include "temp_folder.h"

namespace {

struct ServerPorts : fake::Ports {
    std::vector<std::string> reasons;
    void showFailure(const std::string& text, const std::string& reason) override {
        showMessage(text);
        reasons.push_back(reason);
    }
};

class SqliteRun : public testing::Test {
  protected:
    SqliteRun() {
        std::ofstream(folder / "药房.db").flush();
        ports.file = "sqlite://" + (folder / "药房.db").string();
        ports.table = "药品";
        ports.source = "名称";
        ports.destination = "首拼";
        setup.setConnectionString(ports.file);
        setup.connect();
    }

    void sql(const std::string& statement) {
        QSqlQuery query(setup.database());
        ASSERT_TRUE(query.exec(QString::fromStdString(statement)))
            << statement << ": " << query.lastError().text().toStdString();
    }

    // Each row's destination, in key order; NULL as "(null)".
    std::vector<std::string> column(const std::string& statement) {
        std::vector<std::string> values;
        QSqlQuery query(setup.database());
        EXPECT_TRUE(query.exec(QString::fromStdString(statement)));
        while (query.next()) {
            values.push_back(query.value(0).isNull() ? "(null)"
                                                     : query.value(0).toString().toStdString());
        }
        return values;
    }

    void openAndRun() {
        selection.openTable();
        ASSERT_TRUE(selection.tableOpened()) << selection.lastOpenError();
        outcome = run.fillFromCurrentRecord();
    }

    TempFolder folder;
    ServerPorts ports;
    database::ServerConnection setup{ports};
    database::SwitchingConnection connection{ports, {}, {}};
    database::SwitchingQuery query{connection};
    database::TableSelection selection{connection, query, ports, ports, ports};
    database::BatchRun run{selection, query, connection, ports, ports, ports, ports, ports};
    database::RunOutcome outcome{};
};

TEST_F(SqliteRun, FillsEveryRecordCutToTheDeclaredLength) {
    sql("create table 药品 (编号 integer primary key, 名称 varchar(40), 首拼 varchar(4))");
    sql("insert into 药品 values (3, '阿莫西林胶囊', null), (1, '维生素C', 'old'), "
        "(2, '板蓝根', '')");
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::Completed);
    EXPECT_EQ(ports.messages, std::vector<std::string>{"完成首拼码自动生成！"});
    EXPECT_EQ(column("select 首拼 from 药品 order by 编号"),
              (std::vector<std::string>{"WSSC", "BLG", "AMXL"}));
    EXPECT_TRUE(ports.logins.empty()) << "SQLite has no users to log in";
}

TEST_F(SqliteRun, PagesThroughACompositeKeyInItsOrder) {
    sql("create table 药品 (柜 text not null, 号 integer not null, 名称 text, 首拼 text, "
        "primary key (柜, 号))");
    sql("with recursive n(i) as (select 0 union all select i + 1 from n where i < 2499) "
        "insert into 药品 select char(65 + i % 3), i, '甘草' || i, null from n");
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::Completed);
    EXPECT_EQ(column("select count(*) from 药品 where 首拼 = 'GC' || 号"),
              std::vector<std::string>{"2500"});
    EXPECT_EQ(ports.gauge.progress(), 2500);

    // The grid and --from reach any record by its place in key order.
    query.moveTo(1700);
    EXPECT_EQ(query.fieldText("柜"), "C");
    EXPECT_EQ(query.displayText(0, 1), "0");
    EXPECT_EQ(query.fieldText("号"), std::to_string((1700 - 1 - 1667) * 3 + 2));
}

TEST_F(SqliteRun, AWhereConditionSelectsUnderTheAccessRules) {
    sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text, 类 text)");
    sql("insert into 药品 values (1, '甘草', null, 'a'), (2, '黄连', null, 'B'), "
        "(3, '当归', null, null), (4, '人参', null, 'b')");
    ports.table = "药品 where 类 = 'b' or 编号 = 1";
    openAndRun();
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_EQ(column("select coalesce(首拼, '-') from 药品 order by 编号"),
              (std::vector<std::string>{"GC", "HL", "-", "RC"}));
}

TEST_F(SqliteRun, AUniqueIndexOrdersATableWithoutPrimaryKey) {
    sql("create table 药品 (代码 text not null, 名称 text, 首拼 text)");
    sql("create unique index 药品代码 on 药品 (代码)");
    sql("insert into 药品 values ('b', '黄连', null), ('a', '甘草', null)");
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::Completed);
    EXPECT_EQ(column("select 首拼 from 药品 order by 代码"),
              (std::vector<std::string>{"GC", "HL"}));
}

TEST_F(SqliteRun, RefusesATableWithoutStableOrderBeforeTheRun) {
    // No key at all; a unique index whose column may be NULL (NULLs do not collide).
    for (const std::vector<std::string>& definition :
         {std::vector<std::string>{"create table 药品 (名称 text, 首拼 text)"},
          std::vector<std::string>{"create table 药品 (代码 text, 名称 text, 首拼 text)",
                                   "create unique index u on 药品 (代码)"}}) {
        sql("drop table if exists 药品");
        for (const std::string& statement : definition) sql(statement);
        sql("insert into 药品 (名称) values ('甘草')");
        ports.messages.clear();
        selection.openTable();
        EXPECT_FALSE(selection.tableOpened()) << definition[0];
        EXPECT_EQ(ports.messages, std::vector<std::string>{"数据库打开错误!"});
        EXPECT_NE(selection.lastOpenError().find("必须要有一字段作为索引无重复数据"),
                  std::string::npos)
            << selection.lastOpenError();
        EXPECT_EQ(column("select coalesce(首拼, '-') from 药品"), std::vector<std::string>{"-"});
    }
}

// The server's own refusals stop the run at their record with the server's words; the records
// before it are saved, none after it.
TEST_F(SqliteRun, AServersRefusalStopsTheRunAtItsRecord) {
    struct Refusal {
        const char* setup;
        const char* words;
    };
    for (const Refusal& refusal :
         {Refusal{"create trigger 不许 before update of 首拼 on 药品 when new.首拼 = 'DG' "
                  "begin select raise(abort, '当归不许改'); end",
                  "当归不许改"},
          Refusal{"create unique index 唯一 on 药品 (首拼)", "UNIQUE"}}) {
        sql("drop table if exists 药品");
        sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text)");
        sql("insert into 药品 values (1, '甘草', null), (2, '黄连', null), (3, '当归', null), "
            "(4, '人参', null)");
        sql("insert into 药品 values (5, '大干', 'DG')");
        sql(refusal.setup);
        ports.messages.clear();
        ports.reasons.clear();
        openAndRun();
        EXPECT_EQ(outcome, database::RunOutcome::RecordFailed) << refusal.words;
        ASSERT_EQ(ports.messages.size(), 1u);
        EXPECT_EQ(ports.messages[0].substr(0, ports.messages[0].find('\r')), "第3行:字段错误");
        ASSERT_EQ(ports.reasons.size(), 1u);
        EXPECT_NE(ports.reasons[0].find(refusal.words), std::string::npos) << ports.reasons[0];
        EXPECT_EQ(column("select coalesce(首拼, '-') from 药品 order by 编号"),
                  (std::vector<std::string>{"GC", "HL", "-", "-", "DG"}));
        EXPECT_EQ(run.lastSaved().count, 2);
        EXPECT_EQ(query.recNo(), 3);
    }
}

TEST_F(SqliteRun, ANullSourceFailsItsRecordAsOnAnAccessFile) {
    sql("create table 药品 (编号 integer primary key, 名称 varchar(20), 首拼 varchar(10))");
    sql("insert into 药品 values (1, '甘草', null), (2, null, null), (3, '人参', null)");
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::RecordFailed);
    EXPECT_EQ(column("select coalesce(首拼, '-') from 药品 order by 编号"),
              (std::vector<std::string>{"GC", "-", "-"}));
}

TEST_F(SqliteRun, NamesAreQuotedNeverPastedIntoTheStatement) {
    sql("create table \"药\"\"品\" (\"编 号\" integer primary key, \"名\"\"称\" text, "
        "\"首拼\" text)");
    sql("insert into \"药\"\"品\" values (1, '甘草', null)");
    ports.table = "[药\"品]";
    ports.source = "名\"称";
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::Completed) << run.lastFailure();
    EXPECT_EQ(column("select 首拼 from \"药\"\"品\""), std::vector<std::string>{"GC"});
}

TEST_F(SqliteRun, OrderByIsRefusedOnAServer) {
    sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text)");
    ports.table = "药品 order by 名称";
    selection.openTable();
    EXPECT_FALSE(selection.tableOpened());
    EXPECT_NE(selection.lastOpenError().find("order by"), std::string::npos);
}

}  // namespace

namespace {

// Records go to the server in groups; a refusal deep in one still names its own record, and
// those before it, in earlier groups and its own, are saved.
TEST_F(SqliteRun, ARefusalInsideAGroupNamesItsRecord) {
    sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text)");
    sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1200) "
        "insert into 药品 select i, '甘草', null from n");
    sql("create trigger 不许 before update of 首拼 on 药品 when old.编号 = 777 "
        "begin select raise(abort, '不许改'); end");
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::RecordFailed);
    ASSERT_EQ(ports.messages.size(), 1u);
    EXPECT_EQ(ports.messages[0].substr(0, ports.messages[0].find('\r')), "第777行:字段错误");
    EXPECT_EQ(column("select count(*) from 药品 where 首拼 = 'GC'"),
              std::vector<std::string>{"776"});
    EXPECT_EQ(column("select min(编号) from 药品 where 首拼 is null"),
              std::vector<std::string>{"777"});
    EXPECT_EQ(query.recNo(), 777);
}

// A record that cannot be read (its table renamed by another program) does not become current
// in the place of the one before it: there is none until the record can be read again.
TEST_F(SqliteRun, ARecordThatCannotBeReadLeavesNoCurrentRecord) {
    sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text)");
    sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
        "insert into 药品 select i, '甘草', null from n");
    selection.openTable();
    ASSERT_TRUE(selection.tableOpened()) << selection.lastOpenError();
    sql("alter table 药品 rename to 别名");
    EXPECT_THROW(query.moveTo(1200), database::Error);
    EXPECT_EQ(query.recNo(), 1200);
    EXPECT_THROW(query.fieldText("编号"), database::Error);
    EXPECT_THROW(query.edit(), database::Error);

    sql("alter table 别名 rename to 药品");
    query.edit();
    EXPECT_EQ(query.fieldText("编号"), "1200");
    query.cancel();
}

TEST_F(SqliteRun, KeepGoingSkipsEachRefusedRecordAndSavesTheRest) {
    sql("create table 药品 (编号 integer primary key, 名称 text, 首拼 text unique)");
    sql("insert into 药品 values (1, '甘草', null), (2, '干草', null), (3, '人参', null), "
        "(4, '干草', null)");
    connection.server().setImmediateWrites(true);
    run.setOptions({false, false, true}, nullptr);
    openAndRun();
    EXPECT_EQ(outcome, database::RunOutcome::Completed);
    EXPECT_EQ(run.counts().skipped, 2);
    EXPECT_EQ(column("select coalesce(首拼, '-') from 药品 order by 编号"),
              (std::vector<std::string>{"GC", "-", "RC", "-"}));
}

}  // namespace
