// Programs sharing one file: readers while another process commits, and a writer whose file
// another program changed since it read it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// One UTF-16 unit is made from each byte, so this is right only for ASCII text.
std::u16string u16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

// Each unit is cut to its low byte, which is enough for the ASCII codes these tests write. Any
// value that isn't text comes back as "NULL", not only a null one.
std::string ascii(const Value& value) {
    const auto* text = std::get_if<std::u16string>(&value);
    return text ? std::string(text->begin(), text->end()) : std::string("NULL");
}

OpenOptions writable() {
    OpenOptions options;
    options.writable = true;
    options.commitInterval = 1h;  // only commit() commits
    return options;
}

void setText(Table& table, RowId row, const char* column, const std::string& text) {
    // The change stays on the stack and the span only points at it, for the length of this one
    // call. A column name the table doesn't have throws at value().
    const ColumnChange change{table.findColumn(column).value(), u16(text)};
    table.updateRow(row, std::span(&change, 1));
}

constexpr int kPasses = 25;

// Pass p gives every row the code "P<p>" and a spec whose length varies from pass to pass, so
// that rows grow, shrink and move to new pages; each pass is one commit.
void writePasses(const std::string& path) {
    const auto database = Database::open(path, writable());
    Table& table = database->table("ypml");
    // The ids are taken once and serve all passes: a row keeps its id even when an update moves
    // its data to another page.
    const std::vector<RowId> rows = table.rowIds();
    for (int pass = 1; pass <= kPasses; ++pass) {
        for (const RowId row : rows) {
            // The spec length is 3 plus pass * 17 modulo 47: pass 1 gives 20, pass 2 gives 37,
            // pass 3 wraps to 7. Over the 25 passes it stays between 5 and 49 letters.
            const ColumnChange changes[] = {
                {table.findColumn("vek").value(), u16("P" + std::to_string(pass))},
                {table.findColumn("spec").value(),
                 u16(std::string(3 + static_cast<std::size_t>(pass * 17 % 47), 'a'))}};
            table.updateRow(row, changes);
        }
        // All rows change before this one commit, so a reader may see the codes of one pass only,
        // never a mix of two.
        database->commit();
    }
}

// The codes a scan finds, one per row.
std::set<std::string> codesOf(Table& table) {
    // Being a set, it folds equal codes together. After a whole pass it holds exactly one entry,
    // and two or more would mean rows from different commits.
    std::set<std::string> codes;
    const auto vek = static_cast<std::size_t>(table.findColumn("vek").value());
    table.scan([&](RowId, std::vector<Value>& values) { codes.insert(ascii(values[vek])); });
    return codes;
}

TEST(Sharing, ReadersDuringAnotherProcesssCommitsNeverFailAndSeeWholeCommits) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    // Opened and read before the writer starts: all it cached goes stale.
    const auto reader = Database::open(path, {});
    Table& table = reader->table("ypml");
    const std::set<std::string> before = codesOf(table);
    const pid_t writer = ::fork();
    // The child opens its own Database rather than using the inherited one. It leaves through
    // _exit, so it neither returns into the test runner nor runs the parent's destructors, and a
    // failure reaches the parent as exit status 1.
    if (writer == 0) {
        try {
            writePasses(path);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    int lastPass = 0;
    // With WNOHANG, waitpid gives 0 while the writer runs, so scanning goes on until it ends. The
    // call that ends the loop also fills in status for the check below.
    for (int scan = 0; ::waitpid(writer, &status, WNOHANG) == 0; ++scan) {
        std::set<std::string> codes;
        // Scans 3, 7, 11 and so on open the file afresh. The others reuse the table opened before
        // the fork, whose cache has to be noticed as stale.
        try {
            // Now and then a reader that opens the file in the middle of the writes.
            codes =
                scan % 4 == 3 ? codesOf(Database::open(path, {})->table("ypml")) : codesOf(table);
        } catch (const Error& e) {
            // The break skips the loop's own waitpid, so the writer is waited for here. Otherwise
            // status would not hold its exit code.
            ADD_FAILURE() << "scan " << scan << ": " << e.what();
            ::waitpid(writer, &status, 0);
            break;
        }
        // Until the first pass is committed the file still holds its original codes, which are not
        // of the form "P<p>" and can't be parsed below.
        if (codes == before) continue;
        // One pass, whole, and never an older one than seen before.
        ASSERT_EQ(codes.size(), 1u) << "scan " << scan << " saw a commit in part";
        // The leading P is dropped, so "P12" gives 12.
        const int pass = std::stoi(codes.begin()->substr(1));
        EXPECT_GE(pass, lastPass);
        lastPass = pass;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The writer has ended, so the long-open table must now show the last pass, "P25", in every
    // row.
    EXPECT_EQ(codesOf(table), std::set<std::string>{"P" + std::to_string(kPasses)});
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

// What another program does to the file between this one's reading and its first write.
struct OtherChange {
    const char* name;
    // Runs on the other program's table, and its result is committed before this program writes.
    // The check then gets the rows read back after both have committed.
    std::function<void(Table& table, const std::vector<RowId>& rows)> change;
    std::function<void(const testing::TableRows& after, const std::vector<RowId>& rows)> check;
};

std::string specOf(const testing::TableRows& rows, RowId row) {
    // Position 3 in a row is spec, and position 2 is vek. A row that is gone makes at() throw.
    return ascii(rows.at({row.page, row.slot})[3]);
}

const OtherChange kOtherChanges[] = {
    {"a value beside the row this one writes",
     [](Table& table, const std::vector<RowId>& rows) { setText(table, rows[0], "spec", "other"); },
     [](const testing::TableRows& after, const std::vector<RowId>& rows) {
         EXPECT_EQ(specOf(after, rows[0]), "other");
     }},
    {"every row grown, so that rows move to new pages at the end of the file",
     [](Table& table, const std::vector<RowId>& rows) {
         for (const RowId row : rows) setText(table, row, "spec", std::string(50, 'x'));
     },
     [](const testing::TableRows& after, const std::vector<RowId>& rows) {
         for (const RowId row : rows) EXPECT_EQ(specOf(after, row), std::string(50, 'x'));
     }},
    {"a row deleted",
     [](Table& table, const std::vector<RowId>& rows) { table.deleteRow(rows[2]); },
     [](const testing::TableRows& after, const std::vector<RowId>& rows) {
         // The deleted row is looked up with count, since specOf would throw for it.
         EXPECT_EQ(after.count({rows[2].page, rows[2].slot}), 0u);
     }},
};

TEST(Sharing, AFileChangedByAnotherProgramSinceItWasReadIsReadAgainBeforeWriting) {
    for (const OtherChange& other : kOtherChanges) {
        SCOPED_TRACE(other.name);
        TempDir dir;
        const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
        const auto mine = Database::open(path, writable());
        Table& table = mine->table("ypml");
        const std::vector<RowId> rows = table.rowIds();
        for (const RowId row : rows) table.readRow(row);  // cached, to go stale
        {
            // A second Database in the same process plays the other program. It closes at the end
            // of this block, before the first write of this one.
            const auto theirs = Database::open(path, writable());
            other.change(theirs->table("ypml"), rows);
            theirs->commit();
        }
        // These writes go to rows the other program did not delete, and to a column it did not
        // touch, so both sets of changes must survive.
        setText(table, rows[1], "vek", "MINE");
        setText(table, rows.back(), "vek", "LAST");
        mine->commit();
        // Two updates and a commit need only one reread: the first write finds the file changed,
        // and the rest build on what was read then.
        EXPECT_EQ(mine->rereads(), 1u);

        const testing::TableRows after = testing::readAllRows(path).at("ypml");
        other.check(after, rows);
        EXPECT_EQ(ascii(after.at({rows[1].page, rows[1].slot})[2]), "MINE");
        EXPECT_EQ(ascii(after.at({rows.back().page, rows.back().slot})[2]), "LAST");
        EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    }
}

TEST(Sharing, AFileReplacedSinceItWasOpenedIsNotWritten) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const auto mine = Database::open(path, writable());
    Table& table = mine->table("ypml");
    const RowId row = table.rowIds().front();
    const std::string copy = dir.file("copy.mdb");
    std::filesystem::copy_file(path, copy);
    // The rename puts a different file with the same bytes under the path, while the open handle
    // still refers to the old one. Comparing contents could not tell them apart.
    std::filesystem::rename(copy, path);
    try {
        // The error is expected from the update itself, without a commit being called.
        setText(table, row, "vek", "MINE");
        ADD_FAILURE() << "wrote to a file no longer there";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("another program replaced or removed the file"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(test::readBytes(path), test::readBytes(test::dataFile("ypml.mdb")));
}

// A program that ignores the locks changes a page this one is changing: the commit notices.
TEST(Sharing, APageChangedWhileThisProgramWritesItRefusesTheCommit) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const auto mine = Database::open(path, writable());
    Table& table = mine->table("ypml");
    const RowId row = table.rowIds().front();
    // Made before the outside write, so this page is already changed in memory but not committed
    // when the file changes beneath it.
    setText(table, row, "vek", "MINE");
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::uint8_t mark = 0x5A;
    // Writes the last byte of the row's page: for page 5 that is offset 5 * 4096 + 4095 = 24575.
    ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(row.page) * 4096 + 4095), 1);
    ::close(fd);
    // Taken after the outside write, so the comparison below shows that the refused commit left
    // the file exactly as the other program made it.
    const std::vector<std::uint8_t> theirs = test::readBytes(path);
    try {
        mine->commit();
        ADD_FAILURE() << "wrote over another program's change";
    } catch (const Error& e) {
        EXPECT_NE(
            std::string(e.what()).find("another program changed page " + std::to_string(row.page)),
            std::string::npos)
            << e.what();
    }
    EXPECT_EQ(test::readBytes(path), theirs);
    // A refused commit must not leave its journal behind either.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

}  // namespace
}  // namespace jet
