// The file stays consistent when the writing process dies, the disk fills up, the file is
// read-only or another process writes to it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Runs `body` in a child process; its exit status: 0 when `body` returned true.
int inChild(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string u16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// Pass p gives every row a code and a spec of a length that varies, so rows grow, shrink and
// move; both columns change in one posted change, which must never tear.
ColumnChange vekChange(Table& table, int pass, std::size_t row) {
    return {table.findColumn("vek").value(),
            u16("P" + std::to_string(pass) + "R" + std::to_string(row))};
}
ColumnChange specChange(Table& table, int pass) {
    return {table.findColumn("spec").value(),
            u16(std::string(5 + static_cast<std::size_t>(pass * 13 % 44), 'a' + pass % 26))};
}

void writePassesForever(const std::string& path) {
    OpenOptions options;
    options.writable = true;
    options.commitInterval = 3ms;
    const auto database = Database::open(path, options);
    Table& table = database->table("ypml");
    const std::vector<RowId> rows = table.rowIds();
    for (int pass = 1;; ++pass) {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const ColumnChange changes[] = {vekChange(table, pass, row), specChange(table, pass)};
            table.updateRow(rows[row], changes);
        }
    }
}

// Each row holds its original values or both values of one pass.
void expectEveryRowOldOrNew(const std::string& path, const testing::TableRows& original) {
    const auto database = Database::open(path, {});
    Table& table = database->table("ypml");
    const auto vek = static_cast<std::size_t>(table.findColumn("vek").value());
    const auto spec = static_cast<std::size_t>(table.findColumn("spec").value());
    std::size_t index = 0;
    for (const auto& [id, before] : original) {
        const std::vector<Value> now = table.readRow(RowId{id.first, id.second});
        if (now[vek] == before[vek] && now[spec] == before[spec]) {
            ++index;
            continue;
        }
        const auto& code = std::get<std::u16string>(now[vek]);
        const int pass = std::stoi(std::string(code.begin() + 1, code.begin() + code.find(u'R')));
        EXPECT_EQ(now[vek], vekChange(table, pass, index).value) << "row " << index;
        EXPECT_EQ(now[spec], specChange(table, pass).value) << "row " << index << " torn";
        ++index;
    }
}

TEST(Durability, KilledAtRandomMomentsEveryRowIsOldOrNew) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const testing::TableRows original = testing::readAllRows(path)["ypml"];
    std::mt19937 random(20261220);
    for (int kill = 0; kill < 6; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                writePassesForever(path);
            } catch (...) {
            }
            ::_exit(1);
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

        {  // opening to write rolls back what the killed writer left half done
            OpenOptions options;
            options.writable = true;
            Database::open(path, options);
        }
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        expectEveryRowOldOrNew(path, original);
        EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    }
}

TEST(Durability, AFullDiskFailsClearlyAndLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const auto before = test::readBytes(path);
    const testing::TableRows original = testing::readAllRows(path)["ypml"];
    // The file may not grow: the first commit needing a new page fails as on a full disk.
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size(), before.size()};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        OpenOptions options;
        options.writable = true;
        options.commitInterval = 0ms;
        const auto database = Database::open(path, options);
        Table& table = database->table("ypml");
        const std::vector<RowId> rows = table.rowIds();
        try {
            for (std::size_t row = 0; row < rows.size(); ++row) {
                const ColumnChange changes[] = {vekChange(table, 1, row), specChange(table, 1)};
                table.updateRow(rows[row], changes);
            }
        } catch (const Error& e) {
            const std::string message = e.what();
            return message.find(path) != std::string::npos &&
                   message.find("write failed") != std::string::npos &&
                   message.find("the last save") != std::string::npos;
        }
        return false;  // the file grew past the limit without an error
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    EXPECT_EQ(std::filesystem::file_size(path), before.size());
    expectEveryRowOldOrNew(path, original);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

TEST(Durability, AReadOnlyFileIsRefusedAtOpen) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    std::filesystem::permissions(std::filesystem::path(path).parent_path(),
                                 std::filesystem::perms(0755));
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    const auto before = test::readBytes(path);
    const int status = inChild([&] {
        // Root may write any file: drop to an ordinary user first.
        if (::geteuid() == 0 && ::setuid(65534) != 0) return false;
        OpenOptions options;
        options.writable = true;
        try {
            Database::open(path, options);
        } catch (const Error& e) {
            return std::string(e.what()).find(path + ": cannot open for writing") == 0;
        }
        return false;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::readBytes(path), before);
}

// Opening to write takes no lock; the first change does, until the commit.
TEST(Durability, ASecondWriterGetsAClearErrorWhileTheFirstWrites) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    OpenOptions options;
    options.writable = true;
    options.commitInterval = 1h;
    const auto second = Database::open(path, options);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto database = Database::open(path, options);
        Table& table = database->table("ypml");
        const ColumnChange change = vekChange(table, 1, 0);
        table.updateRow(table.rowIds().front(), std::span(&change, 1));
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        std::this_thread::sleep_for(30s);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    Table& table = second->table("ypml");
    const ColumnChange change = vekChange(table, 2, 1);
    try {
        table.updateRow(table.rowIds()[1], std::span(&change, 1));
        ADD_FAILURE() << "a second writer wrote";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path +
                      ": table ypml: the file is locked: another program is writing to it; try "
                      "again once it has finished");
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The first writer died before its commit: the second writes once it is gone.
    EXPECT_NO_THROW(table.updateRow(table.rowIds()[1], std::span(&change, 1)));
    second->commit();
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

}  // namespace
}  // namespace jet
