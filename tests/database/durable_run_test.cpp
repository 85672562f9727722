// What a run reports saved is what the file holds, whichever write or sync of a commit fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "database/batch_run.h"
#include "database/connection.h"
#include "database/messages.h"
#include "database/query.h"
#include "database/table_selection.h"
#include "encoding/codepage936.h"
#include "encoding/initials.h"
#include "fake_ports.h"
#include "fault_storage.h"
#include "oracle.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The message's record position, 0 when there was no failure message.
int reportedRecord(const std::vector<std::string>& messages) {
    static const std::regex failed("^第(-?[0-9]+)行:字段错误");
    std::smatch match;
    for (const std::string& message : messages) {
        if (std::regex_search(message, match, failed)) return std::stoi(match[1]);
    }
    return 0;
}

struct RunResult {
    database::RunOutcome outcome = database::RunOutcome::NoTable;
    int reported = 0;    // first record not saved, by the message
    int gauge = 0;       // the gauge's last position
    int filled = 0;      // records the run counts as filled
    int operations = 0;  // changing operations the storage was asked for
    std::string reason;
};

// A whole run from the first record over `file`, every change going through `storage`.
RunResult runOn(const std::string& file, jet::testing::FaultStorage& storage,
                std::chrono::milliseconds commitInterval) {
    fake::Ports ports;
    ports.file = file;
    database::ConnectionOptions options;
    options.backup = false;
    options.commitInterval = commitInterval;
    options.opener = [&storage](const std::string& path, jet::OpenOptions open) {
        open.storage = &storage;
        return jet::Database::open(path, open);
    };
    database::Connection connection(ports, options);
    database::Query query(connection);
    database::TableSelection selection(connection, query, ports, ports, ports);
    database::BatchRun run(selection, query, connection, ports, ports, ports, ports, ports);
    selection.openTable();
    EXPECT_TRUE(selection.tableOpened()) << selection.lastOpenError();
    RunResult result;
    try {
        result.outcome = run.fillFromCurrentRecord();
    } catch (const std::exception&) {
        // A dead disk fails the failure path's own Cancel, which reads the record again past
        // a journal that cannot be rolled back: that reaches the error box after the message.
        if (ports.messages.empty() || !storage.failed()) throw;
        result.outcome = database::RunOutcome::RecordFailed;
    }
    connection.close();
    result.reported = reportedRecord(ports.messages);
    result.gauge = ports.gauge.progress();
    result.filled = run.counts().filled;
    result.operations = storage.operations();
    result.reason = run.lastFailure();
    return result;
}

// The records of the file in the run's order: whether each holds its initials, else its old
// (NULL) code; a record that holds neither is an error.
std::vector<bool> filledRecords(const std::string& file) {
    const auto database = jet::Database::open(file, {});
    EXPECT_EQ(database->check(), std::vector<std::string>{});
    jet::Table& table = database->table("ypml");
    const auto name = static_cast<std::size_t>(*table.findColumn("name"));
    const auto vek = static_cast<std::size_t>(*table.findColumn("vek"));
    std::vector<bool> filled;
    for (const jet::RowId row : table.rowIds()) {
        const std::vector<jet::Value> values = table.readRow(row);
        const std::u16string source = std::get<std::u16string>(values[name]);
        const jet::Value initials{
            encoding::cp936ToUtf16(encoding::GetInitials(encoding::utf16ToCp936(source)))};
        if (values[vek] == initials) {
            filled.push_back(true);
        } else {
            EXPECT_TRUE(jet::isNull(values[vek])) << "record " << filled.size() + 1;
            filled.push_back(false);
        }
    }
    return filled;
}

// What the independent readers see of the codes equals what ours sees.
void expectReadersAgree(const std::string& file) {
    const auto database = jet::Database::open(file, {});
    jet::Table& table = database->table("ypml");
    const auto id = static_cast<std::size_t>(*table.findColumn("id"));
    const auto vek = static_cast<std::size_t>(*table.findColumn("vek"));
    ColumnById ours;
    for (const jet::RowId row : table.rowIds()) {
        const std::vector<jet::Value> values = table.readRow(row);
        std::optional<std::string> code;
        if (const auto* text = std::get_if<std::u16string>(&values[vek])) {
            code = encoding::cp936ToUtf8(encoding::utf16ToCp936(*text));
        }
        ours[std::get<std::int32_t>(values[id])] = code;
    }
    ColumnById emptyAsNull = ours;  // mdbtools shows an empty text as NULL
    for (auto& [key, code] : emptyAsNull) {
        if (code && code->empty()) code.reset();
    }
    EXPECT_EQ(mdbToolsColumn(file, "ypml", "id", "vek"), emptyAsNull);
    if (mdbReaderInstalled()) {
        EXPECT_EQ(mdbReaderColumn(file, "ypml", "id", "vek"), ours);
    }
}

struct Device {
    const char* name;
    bool crashes;  // every operation after the failed one fails too, as if the process died
    std::chrono::milliseconds commitInterval;
    int every;         // fail every n-th operation of a run
    int readersEvery;  // the independent readers look at every n-th case
};

class DurableRun : public ::testing::TestWithParam<Device> {};

TEST_P(DurableRun, TheReportedRecordIsTheFirstNotInTheFile) {
    const Device device = GetParam();
    TempFolder folder;
    const std::string file = (folder / "Data.mdb").string();
    const auto freshCopy = [&] {
        fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / "Data.mdb", file,
                      fs::copy_options::overwrite_existing);
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    };
    int cases = 0;
    for (int failAt = 0;; failAt += device.every) {
        freshCopy();
        jet::testing::FaultStorage storage(failAt, device.crashes);
        const RunResult result = runOn(file, storage, device.commitInterval);
        if (!storage.failed()) {
            // Past the last operation of a whole run: it completed and saved everything.
            EXPECT_EQ(result.outcome, database::RunOutcome::Completed);
            const std::vector<bool> filled = filledRecords(file);
            EXPECT_EQ(std::count(filled.begin(), filled.end(), true), filled.size());
            EXPECT_EQ(result.gauge, static_cast<int>(filled.size()));
            EXPECT_EQ(result.filled, static_cast<int>(filled.size()));
            break;
        }
        SCOPED_TRACE("failing operation " + std::to_string(failAt) + " of " +
                     std::to_string(result.operations));
        ASSERT_EQ(result.outcome, database::RunOutcome::RecordFailed);
        EXPECT_NE(result.reason.find(file), std::string::npos) << result.reason;
        const std::vector<bool> filled = filledRecords(file);
        const auto saved =
            static_cast<int>(std::find(filled.begin(), filled.end(), false) - filled.begin());
        EXPECT_EQ(result.reported, saved + 1);
        EXPECT_EQ(result.gauge, saved);
        EXPECT_EQ(result.filled, saved);
        EXPECT_EQ(std::count(filled.begin(), filled.end(), true), saved) << "a record after it";
        EXPECT_FALSE(fs::exists(file + "-journal"));
        if (++cases % device.readersEvery == 0) expectReadersAgree(file);
    }
    EXPECT_GT(cases, 5);
}

INSTANTIATE_TEST_SUITE_P(
    FailingStorage, DurableRun,
    ::testing::Values(Device{"fullDiskEachRecordCommitted", false, 0ms, 11, 40},
                      Device{"dyingDiskEachRecordCommitted", true, 0ms, 11, 40},
                      Device{"fullDiskGroupCommits", false, 1ms, 1, 3},
                      Device{"dyingDiskGroupCommits", true, 1ms, 1, 3}),
    [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

// Another program writing the file: a run says so and writes nothing, not even a backup; a
// preview, which writes nothing, goes on.
TEST(LockedFile, ARunWritesNothingWhileAnotherProgramWrites) {
    TempFolder folder;
    const std::string file = (folder / "Data.mdb").string();
    fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / "Data.mdb", file);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    const auto bytes = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original = bytes();
    fake::Ports ports;
    ports.file = file;
    database::Connection connection(ports);
    database::Query query(connection);
    database::TableSelection selection(connection, query, ports, ports, ports);
    database::BatchRun run(selection, query, connection, ports, ports, ports, ports, ports);
    selection.openTable();
    ASSERT_TRUE(selection.tableOpened()) << selection.lastOpenError();
    {
        const jet::FileWriteLock other(file);
        EXPECT_EQ(run.fillFromCurrentRecord(), database::RunOutcome::Locked);
        EXPECT_EQ(ports.messages.back(), database::messages::kFileLocked);
        EXPECT_NE(run.lastFailure().find("the file is locked"), std::string::npos)
            << run.lastFailure();
        run.setOptions({true, false, false}, nullptr);
        EXPECT_EQ(run.fillFromCurrentRecord(), database::RunOutcome::Completed);
    }
    connection.close();
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
