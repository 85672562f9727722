/*
 * Runs the batch fill from start to end over an in-memory table and checks its outcome, messages,
 * gauge, counts and cells. Connection, Query, TableSelection and BatchRun come from the program;
 * the connection's opener puts a fake::Database under them, so what a run saves lands in the
 * fixture's own tables. Rows must be added before the table is opened, because the fake sizes its
 * deleted flags when it is built. A run starts at the query's current record, so where one run
 * stops decides where the next begins.
 */
#include "database/batch_run.h"

#include <gtest/gtest.h>

#include "database/connection.h"
#include "database/messages.h"
#include "database/query.h"
#include "database/table_selection.h"
#include "fake_database.h"
#include "fake_ports.h"

namespace {

using database::RunOutcome;
using jet::ColumnType;

// The main window's data side over an in-memory table: id, name (text 50), vek (text 10),
// price (double), note (memo).
class BatchRunOnFake : public ::testing::Test {
  protected:
    // The tests address columns by position, so this order must hold: 0 id, 1 name, 2 vek, 3
    // price, 4 note. Text sizes are in bytes, two for each UTF-16 unit: 100 holds 50 characters
    // and 20 holds 10.
    BatchRunOnFake() {
        fake::TableData ypml;
        ypml.name = "ypml";
        ypml.columns = {
            fake::column("id", ColumnType::Long), fake::column("name", ColumnType::Text, 100),
            fake::column("vek", ColumnType::Text, 20), fake::column("price", ColumnType::Double),
            fake::column("note", ColumnType::Memo)};
        // Makes id refuse a written value, which the test of refusing destinations relies on.
        ypml.columns[0].autonumber = true;
        tables.push_back(std::move(ypml));
    }

    // Leaves vek NULL, so a test can tell a record the run never filled from one that got an empty
    // code.
    void addRow(std::int32_t id, jet::Value name, jet::Value price = 1.5, jet::Value note = {}) {
        tables[0].rows.push_back(
            {id, std::move(name), jet::Value{}, std::move(price), std::move(note)});
    }
    void addRows(int count) {
        // The final digit goes through to the code unchanged and tells the records apart: record 4
        // must give AMXL4. It repeats after ten rows, record 10 ending in 0.
        for (int i = 1; i <= count; ++i) addRow(i, u"阿莫西林" + std::u16string(1, u'0' + i % 10));
    }
    // Both indexes count from 0, while recNo and the failure messages count records from 1:
    // cell(2, 2) is the code of record 3.
    const jet::Value& cell(std::size_t row, std::size_t column) {
        return tables[0].rows.at(row).at(column);
    }

    database::ConnectionOptions options() {
        database::ConnectionOptions o;
        o.name = "drugs";
        o.backup = false;
        // Hands the database a reference to the fixture's tables, not a copy: cell() sees each
        // saved change, and a refusal set after opening still takes effect. The tables vector must
        // not grow once this has run, as the fake keeps references to its elements.
        o.opener = [this](const std::string& path, const jet::OpenOptions& open) {
            if (path != "/nowhere/Data.mdb") throw jet::Error(path + ": no such file");
            if (open.password != databasePassword) throw jet::Error(path + ": wrong password");
            return std::make_unique<fake::Database>(path, tables);
        };
        return o;
    }

    // Opening the table again goes back to the first record, so repeated calls in one test each
    // cover the whole table. A test that wants to go on from the current record calls the run
    // directly.
    RunOutcome openAndRun() {
        selection.openTable();
        return run.fillFromCurrentRecord();
    }

    // Members are built in this order and destroyed in reverse. The opener uses tables and the
    // password through the fixture, and each object below is built from those above it, so the
    // order must stay.
    std::vector<fake::TableData> tables;
    std::string databasePassword;
    fake::Ports ports;
    database::Connection connection{ports, options()};
    database::Query query{connection};
    database::TableSelection selection{connection, query, ports, ports, ports};
    database::BatchRun run{selection, query, connection, ports, ports, ports, ports, ports};
};

TEST_F(BatchRunOnFake, WithoutATableOnlyRefreshesThePanesAndAsksForOne) {
    selection.clear();
    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::NoTable);
    EXPECT_EQ(ports.paneRefreshes, 1);
    EXPECT_EQ(ports.messages, std::vector<std::string>{"请先“ 打开数据库表 ”！"});
    // No gauge maximum and no login: the run turns back before it sizes the gauge or connects.
    EXPECT_TRUE(ports.gaugeMaxima.empty());
    EXPECT_TRUE(ports.logins.empty());
}

TEST_F(BatchRunOnFake, FillsEveryRecordFromTheFirstAndEndsOnTheLast) {
    addRows(3);
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, 2), jet::Value(u"AMXL" + std::u16string(1, u'1' + row)));
    }
    EXPECT_EQ(ports.logins, std::vector<std::string>{"drugs/Admin"});
    EXPECT_EQ(ports.gaugeMaxima, std::vector<int>{3});
    EXPECT_EQ(ports.gauge.progress(), 3);
    EXPECT_EQ(ports.messages, std::vector<std::string>{"完成首拼码自动生成！"});
    EXPECT_EQ(ports.aboutShown, 1);
    // The run stays on the last record instead of moving past it, which is why another press has
    // one record to redo.
    EXPECT_EQ(query.recNo(), 3);
}

TEST_F(BatchRunOnFake, StartsAtTheSelectedRecordAndASecondPressRedoesTheLast) {
    addRows(5);
    selection.openTable();
    query.moveTo(4);
    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::Completed);
    // The gauge covers the current record to the last, both included: 5 - 4 + 1 = 2.
    EXPECT_EQ(ports.gaugeMaxima, std::vector<int>{2});
    EXPECT_TRUE(jet::isNull(cell(2, 2)));
    EXPECT_EQ(cell(3, 2), jet::Value(u"AMXL4"));
    EXPECT_EQ(tables[0].updates, 2);

    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::Completed);
    // The first run ended on record 5, so the second covers 5 - 5 + 1 = 1 record and brings the
    // updates from 2 to 3.
    EXPECT_EQ(ports.gaugeMaxima, (std::vector<int>{2, 1}));
    EXPECT_EQ(tables[0].updates, 3);
    EXPECT_EQ(ports.aboutShown, 2);
}

TEST_F(BatchRunOnFake, AnEmptyTableRunsTwiceOverABlankRecordAndFailsAtMinusOne) {
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    // The same count with no records and position -1: 0 - (-1) + 1 = 2.
    EXPECT_EQ(ports.gaugeMaxima, std::vector<int>{2});
    EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(-1)});
    EXPECT_EQ(ports.messages[0],
              "第-1行:字段错误\r1、必须要有一字段作为索引无重复数据。\r"
              "2、请检查源字段、首拼码字段名是否正确？？\r3、请检查首拼码字段性质是否为字符");
    // The blank record the run tried to fill is not left behind as a row, and nothing reached the
    // engine.
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.recNo(), -1);
    EXPECT_EQ(tables[0].updates, 0);
    EXPECT_EQ(ports.aboutShown, 0);
}

// A NULL memo reads as empty text, so here the source itself gives no reason to fail; the run must
// still stop instead of saving a code into a record that does not exist.
TEST_F(BatchRunOnFake, AnEmptyTableWithAMemoSourceStopsAtTheBlankRecordToo) {
    ports.source = "note";
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(-1)});
    EXPECT_EQ(query.recordCount(), 0);
}

TEST_F(BatchRunOnFake, ANullSourceStopsAtItsRecordKeepingTheEarlierOnes) {
    addRows(4);
    // Row index 2 is record 3. Unlike a NULL memo, a NULL in a text column is a failure.
    tables[0].rows[2][1] = jet::Value{};
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(3)});
    EXPECT_EQ(cell(1, 2), jet::Value(u"AMXL2"));
    EXPECT_TRUE(jet::isNull(cell(2, 2)));
    EXPECT_TRUE(jet::isNull(cell(3, 2)));
    EXPECT_EQ(query.recNo(), 3);
    // The gauge counts records saved, not records tried, so it stays at 2 when the third fails.
    EXPECT_EQ(ports.gauge.progress(), 2);

    ports.messages.clear();
    // The query is still on record 3, so a new press meets the same NULL and reports the same
    // record.
    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::RecordFailed);
    EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(3)});
}

TEST_F(BatchRunOnFake, ColumnNamesMustMatchExceptForLetterCase) {
    addRows(2);
    // A misspelt source, a misspelt destination, then a stray space on either side: names are not
    // trimmed before they are looked up.
    const std::pair<std::string, std::string> failing[] = {
        {"nmae", "vek"}, {"name", "vk"}, {" name", "vek"}, {"name", "vek "}};
    for (const auto& [source, destination] : failing) {
        ports.source = source;
        ports.destination = destination;
        ports.messages.clear();
        EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed) << source << "/" << destination;
        EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(1)});
    }
    // Holds over all four pairs: a wrong name fails at the first record, before anything is saved.
    EXPECT_EQ(tables[0].updates, 0);
    ports.source = "NAME";
    ports.destination = "Vek";
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    EXPECT_EQ(cell(1, 2), jet::Value(u"AMXL2"));
}

TEST_F(BatchRunOnFake, SourcesOfOtherKindsGiveTheirText) {
    addRow(1, u"", 12.5, jet::Value{});
    addRow(2, u"x", -3.0, u"板蓝根");
    ports.source = "price";
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    EXPECT_EQ(cell(0, 2), jet::Value(u"12.5"));
    // A whole number gives no decimal part: -3.0 becomes -3, while 12.5 keeps its fraction.
    EXPECT_EQ(cell(1, 2), jet::Value(u"-3"));

    ports.source = "note";  // a memo NULL reads as empty text
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    EXPECT_EQ(cell(0, 2), jet::Value(u""));
    EXPECT_EQ(cell(1, 2), jet::Value(u"BLG"));

    ports.source = "name";  // an empty text gives an empty text, not NULL
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    EXPECT_EQ(cell(0, 2), jet::Value(u""));
}

TEST_F(BatchRunOnFake, ALongResultIsCutToTheColumnSize) {
    addRow(1, u"阿莫西林胶囊阿莫西林胶囊0.25g");
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    // The twelve characters before the dose alone give AMXLJNAMXLJN, already longer than vek's 10
    // characters. The code is cut there and saved, not treated as a failure.
    EXPECT_EQ(cell(0, 2), jet::Value(u"AMXLJNAMXL"));
}

TEST_F(BatchRunOnFake, DestinationsThatRefuseTheTextStopTheRun) {
    addRow(1, u"12");
    addRow(2, u"板蓝根");
    ports.destination = "price";
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    // The code of "12" is "12", which the number column takes as 12.0. The next record's letters
    // are no number, so it fails and keeps its price of 1.5.
    EXPECT_EQ(cell(0, 3), jet::Value(12.0));
    EXPECT_EQ(ports.messages.back(), database::messages::recordFailed(2));
    EXPECT_EQ(cell(1, 3), jet::Value(1.5));

    ports.destination = "id";  // an autonumber
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    EXPECT_EQ(ports.messages.back(), database::messages::recordFailed(1));
}

TEST_F(BatchRunOnFake, ASaveTheEngineRefusesStopsAtItsRecordUnchanged) {
    addRows(3);
    // Counts from 0, so the refused row is record 2.
    tables[0].refuseUpdateOf = 1;
    EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
    EXPECT_EQ(ports.messages.back(), database::messages::recordFailed(2));
    // The engine's own words are kept apart from the message shown, which names only the record
    // and general advice.
    EXPECT_EQ(run.lastFailure(), "the engine refuses this row");
    EXPECT_TRUE(jet::isNull(cell(1, 2)));
    EXPECT_EQ(query.recNo(), 2);
    EXPECT_EQ(query.displayText(1, 2), "");  // the cancelled edit is gone
}

// A record that cannot be read (a failing disk, a lost connection) ends the run there, also one
// that goes on past failing records: the records before it are saved and counted, it is named as
// the first not saved, and the record before it is never taken for it.
TEST_F(BatchRunOnFake, ARecordThatCannotBeReadEndsTheRunAtItEvenWhenGoingOn) {
    addRows(4);
    tables[0].refuseReadOf = 2;
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing ? "going on past failing records" : "the designed run");
        // Clears the codes of the previous pass; otherwise the checks for filled and NULL cells
        // would see old results.
        for (auto& row : tables[0].rows) row[2] = jet::Value{};
        ports.messages.clear();
        run.setOptions({false, false, keepGoing}, nullptr);
        EXPECT_EQ(openAndRun(), RunOutcome::RecordFailed);
        EXPECT_EQ(ports.messages, std::vector<std::string>{database::messages::recordFailed(3)});
        EXPECT_EQ(run.lastFailure(), "the disk cannot read this row");
        EXPECT_EQ(run.counts().filled, 2);
        // Even when going on, a record that cannot be read is not counted as skipped: it ends the
        // run.
        EXPECT_EQ(run.counts().skipped, 0);
        EXPECT_EQ(run.lastSaved().count, 2);
        EXPECT_EQ(ports.gauge.progress(), 2);
        EXPECT_EQ(cell(1, 2), jet::Value(u"AMXL2"));
        EXPECT_TRUE(jet::isNull(cell(2, 2)));
        EXPECT_EQ(query.recNo(), 3);
        // The query stands on the unreadable record, and reading a field there throws instead of
        // giving the text of record 2.
        EXPECT_THROW(query.fieldText("name"), database::Error);

        // A new press starts at that record and fails there again, writing nothing.
        EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::RecordFailed);
        EXPECT_EQ(ports.messages.back(), database::messages::recordFailed(3));
        EXPECT_TRUE(jet::isNull(cell(2, 2)));
        EXPECT_TRUE(jet::isNull(cell(3, 2)));
        EXPECT_EQ(ports.aboutShown, 0);
    }
    // Readable again, the record is read when the next press edits it.
    tables[0].refuseReadOf.reset();
    // Without reopening, the run goes on from record 3 and fills the two records still missing.
    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::Completed);
    EXPECT_EQ(cell(2, 2), jet::Value(u"AMXL3"));
    EXPECT_EQ(cell(3, 2), jet::Value(u"AMXL4"));
}

// Says stop once it has been asked `patience` times.
struct StopAfter : database::StopRequest {
    // Counts down with each question. With 3 the answers are no, no, no, then stop, which lets
    // records 2, 3 and 4 through; with 0 the first answer is already stop.
    int patience = 0;
    bool stopRequested() override { return patience-- <= 0; }
};

TEST_F(BatchRunOnFake, AStopRequestEndsTheRunAfterTheCurrentRecordWithoutAMessage) {
    addRows(5);
    StopAfter stop;
    stop.patience = 3;
    run.setStopRequest(&stop);
    selection.openTable();
    query.moveTo(2);
    EXPECT_EQ(run.fillFromCurrentRecord(), RunOutcome::Stopped);
    EXPECT_TRUE(ports.messages.empty());
    EXPECT_EQ(ports.aboutShown, 0);
    EXPECT_EQ(run.lastSaved().first, 2);
    EXPECT_EQ(run.lastSaved().count, 3);
    EXPECT_EQ(ports.gauge.progress(), 3);
    EXPECT_TRUE(jet::isNull(cell(0, 2)));
    EXPECT_FALSE(jet::isNull(cell(3, 2)));
    EXPECT_TRUE(jet::isNull(cell(4, 2)));
    EXPECT_EQ(query.recNo(), 5);  // where a new press goes on
}

}  // namespace

namespace {

// The code function gets the source as Unicode (Extension A, which code page 936 cannot hold,
// included), other kinds of value as their text and a NULL memo as empty text, and its result
// is what the destination receives; an empty function brings the default rule back.
TEST_F(BatchRunOnFake, ACodeFunctionGetsTheSourceAsUnicode) {
    addRow(1, u"刘䶮", 12.5, jet::Value{});
    std::vector<std::u16string> seen;
    run.setCodeFunction([&seen](std::u16string_view source) {
        // Copies the text, since a string_view does not own what it points to and the checks come
        // after the runs.
        seen.emplace_back(source);
        return std::string("C") + std::to_string(source.size());
    });
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    EXPECT_EQ(cell(0, 2), jet::Value(u"C2"));
    ports.source = "price";
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    ports.source = "note";
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    // One record and three runs give one call each, in the order the sources were set.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"刘䶮", u"12.5", u""}));

    run.setCodeFunction({});
    ports.source = "name";
    EXPECT_EQ(openAndRun(), RunOutcome::Completed);
    // The default rule goes through code page 936, which lacks the second character, so that one
    // becomes a question mark.
    EXPECT_EQ(cell(0, 2), jet::Value(u"L?"));
}

}  // namespace
