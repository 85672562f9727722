#include "written_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace jet::testing {

FileRows readAllRows(Database& database) {
    FileRows rows;
    for (const std::string& name : database.tableNames()) {
        Table& table = database.table(name);
        TableRows& out = rows[name];
        for (const RowId row : table.rowIds()) out[{row.page, row.slot}] = table.readRow(row);
    }
    return rows;
}

FileRows readAllRows(const std::string& path, const OpenOptions& options) {
    const auto database = Database::open(path, options);
    return readAllRows(*database);
}

namespace {

std::string run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return "cannot run " + command;
    }
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    status = ::pclose(pipe);
    return output;
}

// Marks the running test skipped; what it has asserted so far still counts.
void skipTest(const std::string& reason) {
    GTEST_SKIP() << reason;
}

// mdb-reader throws on the attachment columns of this file (compare.js: mdb-reader-fails).
bool mdbReaderFails(const std::string& path) {
    return std::filesystem::path(path).filename() == "complexDataTestV2010.accdb";
}

// compare.js exits with 77 when it cannot compare: mdb-reader is not installed.
constexpr int kSkipped = 77;

}  // namespace

std::string verifyWithEveryReader(const std::string& path, std::optional<int> codePage) {
    std::string faults;
    {
        OpenOptions options;
        options.codePage = codePage;
        const auto database = Database::open(path, options);
        for (const std::string& fault : database->check()) faults += "check: " + fault + "\n";
        // The files written here had their row counts right: a stale one is the writer's.
        for (const std::string& note : database->checkNotes()) {
            faults += "check: " + note + "\n";
        }
    }
    std::string command = std::string("node '") + SHOUPIN_ORACLE_COMPARE + "' '" + SHOUPIN_CLI +
                          "' '" + path + "' --moved-rows";
    if (codePage) command += " --codepage " + std::to_string(*codePage);
    if (mdbReaderFails(path)) command += " --no-mdb-reader";
    int status = 0;
    const std::string output = run(command, status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) {
        skipTest(output);
    } else if (status != 0) {
        faults += "independent readers: " + output;
    }
    return faults;
}

}  // namespace jet::testing
