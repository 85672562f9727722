// A journal left by an interrupted commit is rolled back onto the file it was written for and
// onto no other: not a backup put back in its place, not another database, and a journal made
// through a symbolic link lies beside the real file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "fault_storage.h"
#include "io/journal.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FaultStorage;
using testing::TempDir;

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fill whose second commit was cut short by a crash: the file as the crash left it, the
// journal beside it, and the file as it was before the fill (what a backup holds).
struct Interrupted {
    std::vector<std::uint8_t> before, file, journal;
};

// Fills ypml's code column one committed record at a time through `openPath` and crashes at
// the `nth` moment of the second commit that leaves its whole journal behind.
std::optional<Interrupted> interruptedFill(const std::string& openPath, const std::string& real,
                                           int nth) {
    const std::vector<std::uint8_t> before = test::readBytes(real);
    const std::string journal = real + "-journal";
    int found = 0;
    for (int failAt = 0; failAt < 200; ++failAt) {
        writeBytes(real, before);
        fs::remove(journal);
        FaultStorage storage(failAt, true);
        int saved = 0;
        {
            OpenOptions options;
            options.writable = true;
            options.commitInterval = 0ms;
            options.storage = &storage;
            const auto database = Database::open(openPath, options);
            Table& table = database->table("ypml");
            const int vek = table.findColumn("vek").value();
            const std::vector<RowId> rows = table.rowIds();
            try {
                for (const RowId row : rows) {
                    const ColumnChange change{vek,
                                              std::u16string(u"CODE") + char16_t(u'A' + saved)};
                    table.updateRow(row, std::span(&change, 1));
                    ++saved;
                }
            } catch (const Error&) {
            }
        }
        // A journal cut short was never synced: the file was not touched yet.
        if (saved != 1 || !readJournal(Storage::system(), journal)) continue;
        if (found++ == nth)
            return Interrupted{before, test::readBytes(real), test::readBytes(journal)};
    }
    return std::nullopt;
}

// Opening refuses the file, saying why, and changes neither it nor the journal.
void expectRefused(const std::string& path, const std::string& journal) {
    const std::vector<std::uint8_t> file = test::readBytes(path);
    const std::vector<std::uint8_t> journalBytes = test::readBytes(journal);
    for (const bool writable : {false, true}) {
        OpenOptions options;
        options.writable = writable;
        try {
            Database::open(path, options);
            ADD_FAILURE() << "opened with a journal that is not its own";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("neither was changed"), std::string::npos)
                << e.what();
        }
    }
    const ProgramResult check = runProgram({SHOUPIN_CLI, "check", path});
    EXPECT_EQ(check.exitCode, 3) << check.out << check.err;
    EXPECT_NE(check.err.find("holds an interrupted change to another file"), std::string::npos)
        << check.err;
    EXPECT_EQ(test::readBytes(path), file);
    EXPECT_EQ(test::readBytes(journal), journalBytes);
}

// With the journal moved aside, the file is sound for our check and both other readers.
void expectSoundWithoutTheJournal(const std::string& path, const std::string& journal) {
    fs::rename(journal, journal + ".aside");
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    fs::rename(journal + ".aside", journal);
}

// The file the journal belongs to: any open rolls it back and says so, once.
void expectRolledBack(const std::string& path, const std::vector<std::uint8_t>& before) {
    const ProgramResult check = runProgram({SHOUPIN_CLI, "check", path});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("was rolled back before reading"), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "shoupin-cli: " + path + ": an interrupted change (" + path +
                             "-journal) was rolled back before reading\n");
    EXPECT_FALSE(fs::exists(path + "-journal"));
    EXPECT_NE(test::readBytes(path), before);  // the first commit stays
    EXPECT_EQ(runProgram({"mdb-count", path, "ypml"}).out,
              runProgram({"mdb-count", test::dataFile("ypml.mdb"), "ypml"}).out);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    const ProgramResult again = runProgram({SHOUPIN_CLI, "tables", path});
    EXPECT_EQ(again.err, "");
}

TEST(JournalIdentity, ABackupPutBackInPlaceIsRefusedUntilTheJournalGoes) {
    for (const int nth : {0, 3}) {
        SCOPED_TRACE("crash " + std::to_string(nth));
        TempDir dir;
        const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
        const std::optional<Interrupted> crash = interruptedFill(path, path, nth);
        ASSERT_TRUE(crash);
        writeBytes(path, crash->before);  // the user copies the backup over the file
        expectRefused(path, path + "-journal");
        expectSoundWithoutTheJournal(path, path + "-journal");
        writeBytes(path, crash->file);  // and the file the journal belongs to back
        expectRolledBack(path, crash->before);
    }
}

TEST(JournalIdentity, AJournalBesideAnotherDatabaseIsRefused) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const std::optional<Interrupted> crash = interruptedFill(path, path, 0);
    ASSERT_TRUE(crash);
    for (const char* other : {"Data.mdb", "types.mdb"}) {
        SCOPED_TRACE(other);
        TempDir otherDir;
        const std::string otherPath = otherDir.copyOf(test::dataFile(other));
        writeBytes(otherPath + "-journal", crash->journal);
        expectRefused(otherPath, otherPath + "-journal");
        EXPECT_EQ(test::readBytes(otherPath), test::readBytes(test::dataFile(other)));
        expectSoundWithoutTheJournal(otherPath, otherPath + "-journal");
    }
    EXPECT_EQ(test::readBytes(path), crash->file);
}

TEST(JournalIdentity, AWriteThroughALinkJournalsBesideTheRealFile) {
    TempDir dir;
    const std::string real = dir.copyOf(test::dataFile("ypml.mdb"));
    fs::create_directory(dir.file("links"));
    const std::string link = dir.file("links/ypml.mdb");
    fs::create_symlink(real, link);
    const std::optional<Interrupted> crash = interruptedFill(link, real, 0);
    ASSERT_TRUE(crash);
    EXPECT_FALSE(fs::exists(link + "-journal"));
    EXPECT_TRUE(fs::exists(real + "-journal"));

    // Opened through the link, the real file finds its journal; a fill says so too.
    const ProgramResult fill = runProgram({SHOUPIN_CLI, "fill", link, "--table", "ypml", "--source",
                                           "name", "--dest", "vek", "--keep-backups", "0"});
    EXPECT_NE(
        fill.err.find("shoupin-cli: " + link + ": an interrupted change (" +
                      fs::canonical(real).string() + "-journal) was rolled back before reading"),
        std::string::npos)
        << fill.err;
    EXPECT_FALSE(fs::exists(real + "-journal"));
    EXPECT_EQ(testing::verifyWithEveryReader(real), "");
}

}  // namespace
}  // namespace jet
