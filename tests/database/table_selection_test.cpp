/*
 * Drives the opening of a table, the choice of a database file and the backups around batch runs
 * against in-memory tables, with a real file on disk for the copies. One fake::Ports object
 * supplies the file path, table name and password and records logins, messages and dialogs, so a
 * test sets its inputs there, calls the selection and reads the outcome back. The connection
 * reaches the tables through an opener function, which refuses a missing path or a wrong password
 * by throwing. Query and selection share that one connection.
 */
#include "database/table_selection.h"

#include <iterator>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "database/backups.h"
#include "database/batch_run.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/error.h"
#include "database/messages.h"
#include "database/query.h"
#include "fake_database.h"
#include "fake_ports.h"
#include "temp_folder.h"

namespace {

using jet::ColumnType;

// The file and table choice over in-memory tables "ypml" and "drug list"; the database's
// password is "secret" and its file is a real one, so that backups can be checked.
class TableSelectionOnFake : public ::testing::Test {
  protected:
    TableSelectionOnFake() {
        for (const char* name : {"ypml", "drug list"}) {
            fake::TableData table;
            table.name = name;
            table.columns = {fake::column("name", ColumnType::Text, 100)};
            table.rows = {{u"甲"}, {u"乙"}};
            tables.push_back(std::move(table));
        }
        std::ofstream(file) << "the file's bytes";
        ports.file = file;
        ports.typedPassword = "secret";
    }

    // The opener captures this and reads the members only when a connection opens, so a test can
    // still add columns to the tables before its first openTable.
    database::ConnectionOptions options() {
        database::ConnectionOptions o;
        o.name = "drugs";
        o.opener = [this](const std::string& path, const jet::OpenOptions& open) {
            // Recorded ahead of both checks, so refused attempts are listed as well.
            opened.push_back(open);
            if (!std::filesystem::exists(path)) throw jet::Error(path + ": no such file");
            if (open.password != "secret") throw jet::Error(path + ": wrong password");
            return std::make_unique<fake::Database>(path, tables);
        };
        return o;
    }

    // Members are initialized in this order: file needs folder, and connection, query and
    // selection need the ones above them. Destruction runs the other way, so the connection goes
    // before the tables its opener uses.
    TempFolder folder;
    const std::string file = (folder / "药品.mdb").string();
    std::vector<fake::TableData> tables;
    std::vector<jet::OpenOptions> opened;
    fake::Ports ports;
    database::Connection connection{ports, options()};
    database::Query query{connection};
    // One ports object fills three parameters, so what any of these roles records can be checked
    // in one place.
    database::TableSelection selection{connection, query, ports, ports, ports};
};

TEST_F(TableSelectionOnFake, StartsWithNoTableAndTheSampleBesideTheProgram) {
    selection.clear();
    EXPECT_FALSE(selection.tableOpened());
    selection.showDefaultFile("/opt/shoupin/bin/shoupin");
    EXPECT_EQ(ports.file, "/opt/shoupin/bin/Data.mdb");
    // Without a directory in the program's path the bare file name is left, relative to the
    // working directory.
    selection.showDefaultFile("shoupin");
    EXPECT_EQ(ports.file, "Data.mdb");
}

TEST_F(TableSelectionOnFake, OpensTheTableThroughTheLogin) {
    selection.openTable();
    EXPECT_TRUE(selection.tableOpened());
    EXPECT_TRUE(ports.messages.empty());
    EXPECT_EQ(ports.logins, std::vector<std::string>{"drugs/Admin"});
    // Built from the path alone, so the password typed at the login is not written back into the
    // connection string.
    EXPECT_EQ(connection.connectionString(), database::buildConnectionString(file));
    EXPECT_EQ(query.sql(), "select * from ypml");
    EXPECT_EQ(query.recNo(), 1);
    // The typed password goes to the engine, which judges it; the file is opened for writing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].password, "secret");
    EXPECT_TRUE(opened[0].writable);

    // Leaves the first record, since otherwise the last check would also hold if the second
    // openTable did nothing.
    query.moveTo(2);
    selection.openTable();  // again: closed, logged in again, first record current
    EXPECT_TRUE(selection.tableOpened());
    EXPECT_EQ(ports.logins.size(), 2u);
    EXPECT_EQ(query.recNo(), 1);
}

TEST_F(TableSelectionOnFake, TableNamesAsTheProviderTakesThem) {
    // The name goes behind "select * from " exactly as typed, so a leading blank or a whole where
    // clause is taken as long as the statement works. Blanks alone are not the empty name: they
    // fail with the open error, not with the request for a name.
    const std::pair<std::string, bool> cases[] = {
        {"YPML", true},
        {"[drug list]", true},
        {"[Drug List]", true},
        {"drug list", true},
        {"   ", false},
        {"ypml where 1=1", true},
        {"ypml; delete", false},
        {"missing", false},
        {" ypml", true},
        {"ypml where", false},
        {"ypml order by nosuch", false},
    };
    for (const auto& [table, opens] : cases) {
        ports.table = table;
        // Messages pile up across calls, so without this a case that opens would still show the
        // earlier failures.
        ports.messages.clear();
        selection.openTable();
        EXPECT_EQ(selection.tableOpened(), opens) << "\"" << table << "\"";
        EXPECT_EQ(query.isOpen(), opens) << table;
        EXPECT_EQ(ports.messages,
                  opens ? std::vector<std::string>{} : std::vector<std::string>{"数据库打开错误!"})
            << table;
        // The statement stays in the query even when opening it failed.
        EXPECT_EQ(query.sql(), "select * from " + table);
    }
}

TEST_F(TableSelectionOnFake, AnEmptyTableNameClosesAndAsksForOne) {
    // A table is opened first so that the second call has something to close.
    selection.openTable();
    ports.table = "";
    selection.openTable();
    EXPECT_EQ(ports.messages, std::vector<std::string>{"输入表名!"});
    EXPECT_FALSE(selection.tableOpened());
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(ports.logins.size(), 1u);  // no login for the empty name
    // Closing leaves the connection string of the last opening in place.
    EXPECT_EQ(connection.connectionString(), database::buildConnectionString(file));
}

TEST_F(TableSelectionOnFake, ALoginThatFailsOpensNothing) {
    // nullopt is a cancelled login, while "" is a typed password that is empty and reaches the
    // opener, which refuses it. The user sees one message for all three; the reason is only in
    // lastOpenError.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "the database login was cancelled"},
        {"wrong", file + ": wrong password"},
        {"", file + ": wrong password"},
    };
    for (const auto& [password, reason] : cases) {
        ports.typedPassword = password;
        ports.messages.clear();
        selection.openTable();
        EXPECT_FALSE(selection.tableOpened());
        EXPECT_EQ(ports.messages, std::vector<std::string>{"数据库打开错误!"});
        EXPECT_EQ(selection.lastOpenError(), reason);
    }
}

TEST_F(TableSelectionOnFake, AMissingFileFailsAfterTheLogin) {
    // The typed password is still right here, so the missing file is the only cause of the
    // failure.
    ports.file = (folder / "none.mdb").string();
    selection.openTable();
    EXPECT_FALSE(selection.tableOpened());
    EXPECT_EQ(ports.logins.size(), 1u);
    EXPECT_EQ(ports.messages, std::vector<std::string>{"数据库打开错误!"});
}

TEST_F(TableSelectionOnFake, ChoosingAFileClosesTheTableAndCancellingKeepsIt) {
    selection.openTable();
    // No pickedFile has been set yet, which the fake dialog answers as a cancel.
    selection.chooseFile();  // cancelled
    EXPECT_TRUE(selection.tableOpened());
    EXPECT_EQ(ports.file, file);
    ASSERT_EQ(ports.dialogs.size(), 1u);
    EXPECT_EQ(ports.dialogs[0].defaultExt, ".mdb");
    EXPECT_EQ(ports.dialogs[0].filter, "ACCESS数据库文件|*.mdb|所有文件|*.*");
    EXPECT_EQ(ports.dialogs[0].title, "打开ACCESS 数据库文件");

    // Choosing only stores the new path and closes what was open; nothing connects until the next
    // openTable.
    ports.pickedFile = "/elsewhere/other.mdb";
    selection.chooseFile();
    EXPECT_EQ(ports.file, "/elsewhere/other.mdb");
    EXPECT_FALSE(selection.tableOpened());
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(connection.connected());
}

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened gives an empty
// string.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(TableSelectionOnFake, EachRunCopiesTheFileBeforeItsFirstWrite) {
    tables[0].columns.push_back(fake::column("vek", ColumnType::Text, 20));
    // Every row needs a value for the new column too, or rows and columns would differ in length.
    for (auto& row : tables[0].rows) row.emplace_back();
    database::BatchRun run(selection, query, connection, ports, ports, ports, ports, ports);
    ports.destination = "vek";

    selection.openTable();
    ASSERT_EQ(run.fillFromCurrentRecord(), database::RunOutcome::Completed);
    ASSERT_EQ(database::listBackups(file).size(), 1u);
    EXPECT_EQ(contentsOf(database::listBackups(file)[0]), "the file's bytes");

    // Different bytes tell the second copy from the first.
    std::ofstream(file) << "changed since";
    // Puts the second run on the first record as the first run was, wherever that one left the
    // query.
    query.moveTo(1);
    ASSERT_EQ(run.fillFromCurrentRecord(), database::RunOutcome::Completed);
    const std::vector<std::string> backups = database::listBackups(file);
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(contentsOf(backups[0]), "changed since");  // newest first
    EXPECT_EQ(contentsOf(backups[1]), "the file's bytes");
    // The database file and its two backups, with no temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST_F(TableSelectionOnFake, BackupsAreNamedByTimeAndTheNewestKept) {
    // The optional number before .bak keeps names apart when several copies fall within one
    // second, as they easily do in this loop.
    const std::regex name(".*/[^/]+\\.mdb\\.[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.bak");
    std::vector<std::string> made;
    for (int i = 1; i <= 5; ++i) {
        std::ofstream(file) << "state " << i;
        // The 3 is the number of backups to keep: after five rounds the copies of states 5, 4 and
        // 3 remain.
        made.push_back(database::makeBackup(file, 3));
        EXPECT_TRUE(std::regex_match(made.back(), name)) << made.back();
    }
    const std::vector<std::string> kept = database::listBackups(file);
    EXPECT_EQ(kept, (std::vector<std::string>{made[4], made[3], made[2]}));
    EXPECT_EQ(contentsOf(kept[0]), "state 5");
    EXPECT_EQ(contentsOf(kept[2]), "state 3");

    // A restore brings a backup back byte for byte and keeps the state it replaced.
    EXPECT_EQ(database::restoreBackup(file, kept[2], 3), kept[2]);
    EXPECT_EQ(contentsOf(file), "state 3");
    EXPECT_EQ(contentsOf(database::listBackups(file)[0]), "state 5");
    // The saved state would make four copies, so one is dropped. The copy being restored was the
    // oldest, so its bytes must be read before a trim by age could take it.
    EXPECT_EQ(database::listBackups(file).size(), 3u);
    const std::string newest = database::listBackups(file)[0];
    // With no backup named the newest is taken, here the state 5 saved by the restore above, so
    // restoring twice undoes the first restore.
    EXPECT_EQ(database::restoreBackup(file, std::nullopt, 3), newest);
    EXPECT_EQ(contentsOf(file), "state 5");
    EXPECT_EQ(contentsOf(database::listBackups(file)[0]), "state 3");
}

TEST_F(TableSelectionOnFake, ARunThatCannotBackUpWritesNothingAndSaysSo) {
    tables[0].columns.push_back(fake::column("vek", ColumnType::Text, 20));
    for (auto& row : tables[0].rows) row.emplace_back();
    database::BatchRun run(selection, query, connection, ports, ports, ports, ports, ports);
    ports.destination = "vek";

    selection.openTable();
    // Removed only after openTable, because the opener itself refuses a path that does not exist.
    std::filesystem::remove(file);  // nothing left to copy
    EXPECT_EQ(run.fillFromCurrentRecord(), database::RunOutcome::BackupFailed);
    EXPECT_EQ(ports.messages.back(), database::messages::kBackupFailed);
    EXPECT_NE(run.lastFailure().find("cannot make the backup copy"), std::string::npos)
        << run.lastFailure();
    EXPECT_EQ(tables[0].updates, 0);
    // The failed copy leaves no partial backup in the folder either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

TEST(Connection, RefusesOtherProvidersAndHonoursReadMode) {
    fake::Ports ports;
    std::vector<fake::TableData> tables;
    std::vector<jet::OpenOptions> opened;
    database::ConnectionOptions options;
    options.name = "drugs";
    options.codePage = 936;
    // This opener checks neither path nor password, so /a.mdb need not exist and a refusal must
    // come from the connection itself. It holds references to the locals above, which therefore
    // have to outlive the connection.
    options.opener = [&](const std::string& path, const jet::OpenOptions& open) {
        opened.push_back(open);
        return std::make_unique<fake::Database>(path, tables);
    };
    database::Connection connection(ports, options);
    EXPECT_THROW(connection.database(), database::Error);

    connection.setConnectionString("Provider=SQLOLEDB;Data Source=/a.mdb");
    EXPECT_THROW(connection.connect(), database::Error);
    // The right provider but no Data Source. Like the foreign provider before it, this is refused
    // before any login or opening, as the two empty lists show.
    connection.setConnectionString("provider=Microsoft.Jet.OLEDB.4.0");
    EXPECT_THROW(connection.connect(), database::Error);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(ports.logins.empty());

    // Keywords and provider name match in either case. Mode=Read turns into writable = false, and
    // the User ID appears in the login behind the connection's name.
    connection.setConnectionString(
        "Provider=microsoft.jet.oledb.4.0;User ID=王;Data Source=/a.mdb;Mode=Read");
    connection.connect();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(opened[0].writable);
    EXPECT_EQ(opened[0].codePage, 936);
    EXPECT_TRUE(connection.readOnly());
    EXPECT_EQ(ports.logins, std::vector<std::string>{"drugs/王"});
    // The string cannot be changed while connected, not even to an empty one.
    EXPECT_THROW(connection.setConnectionString(""), database::Error);
    connection.close();
    // Closing a closed connection does nothing.
    connection.close();
    EXPECT_FALSE(connection.connected());
}

}  // namespace
