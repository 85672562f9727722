#include "io/page_committer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fault_storage.h"
#include "jet/database.h"
#include "temp_dir.h"

namespace jet {
namespace {

using testing::FaultStorage;
using testing::TempDir;

constexpr std::uint32_t kPageSize = 512;

std::vector<std::uint8_t> page(char fill) {
    return std::vector<std::uint8_t>(kPageSize, fill);
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Four pages before; after: two of them changed and the file grown by two.
struct Versions {
    std::vector<std::uint8_t> before, after;
    PageImages change;
};

Versions makeVersions() {
    Versions v;
    for (char c : {'a', 'b', 'c', 'd'}) {
        const auto p = page(c);
        v.before.insert(v.before.end(), p.begin(), p.end());
    }
    v.change = {{1, page('B')}, {3, page('D')}, {4, page('E')}, {5, page('F')}};
    v.after = v.before;
    v.after.resize(6 * kPageSize);
    for (const auto& [number, image] : v.change) {
        std::copy(image.begin(), image.end(), v.after.begin() + number * kPageSize);
    }
    return v;
}

bool recoverWithRealStorage(const std::string& path) {
    const auto file = Storage::system().open(path, OpenMode::ReadWrite);
    return PageCommitter(Storage::system(), *file, kPageSize).recover();
}

TEST(PageCommitter, CommitWritesEveryPageAndLeavesNoJournal) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeAll(path, v.before);
    {
        const auto file = Storage::system().open(path, OpenMode::ReadWrite);
        PageCommitter(Storage::system(), *file, kPageSize).commit(v.change);
    }
    EXPECT_EQ(readAll(path), v.after);
    EXPECT_FALSE(Storage::system().exists(journalPathFor(path)));
}

// Every operation of a commit fails in turn, once as a failing device (the process lives on
// and restores at once) and once as a crash (nothing more happens until the next open).
// Whatever the moment, after the next open the file is wholly before or wholly after.
TEST(PageCommitter, AFailureAtAnyMomentLeavesTheFileBeforeOrAfter) {
    const Versions v = makeVersions();
    for (const bool crashes : {false, true}) {
        for (int failAt = 0;; ++failAt) {
            SCOPED_TRACE((crashes ? "crash at operation " : "failure at operation ") +
                         std::to_string(failAt));
            TempDir dir;
            const std::string path = dir.file("db");
            writeAll(path, v.before);
            FaultStorage storage(failAt, crashes);
            bool threw = false;
            {
                const auto file = storage.open(path, OpenMode::ReadWrite);
                try {
                    PageCommitter(storage, *file, kPageSize).commit(v.change);
                } catch (const Error& e) {
                    threw = true;
                    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                }
            }
            EXPECT_EQ(threw, storage.failed());
            if (threw && !crashes) {
                // Restored at once, unless only the journal's removal failed.
                const auto now = readAll(path);
                EXPECT_TRUE(now == v.before || Storage::system().exists(journalPathFor(path)));
            }
            recoverWithRealStorage(path);
            const auto result = readAll(path);
            EXPECT_TRUE(result == v.before || result == v.after);
            if (!threw) {
                EXPECT_EQ(result, v.after);
            }
            EXPECT_FALSE(Storage::system().exists(journalPathFor(path)));
            if (!storage.failed()) break;
        }
    }
}

TEST(PageCommitter, RecoverRestoresOriginalsAndSizeFromAWholeJournal) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeAll(path, v.after);  // as if a commit had written everything and then died
    Journal journal{kPageSize, v.before.size(), {{1, page('b')}, {3, page('d')}}};
    writeJournal(Storage::system(), journalPathFor(path), journal);

    EXPECT_TRUE(recoverWithRealStorage(path));
    EXPECT_EQ(readAll(path), v.before);
    EXPECT_FALSE(Storage::system().exists(journalPathFor(path)));
}

TEST(PageCommitter, RecoverIgnoresAJournalCutShort) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeAll(path, v.before);
    const std::string journalPath = journalPathFor(path);
    writeJournal(Storage::system(), journalPath,
                 Journal{kPageSize, 3 * kPageSize, {{1, page('x')}, {2, page('y')}}});
    auto bytes = readAll(journalPath);
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - kPageSize, std::size_t{20}}) {
        SCOPED_TRACE("journal cut to " + std::to_string(cut) + " bytes");
        writeAll(journalPath, {bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)});
        EXPECT_FALSE(recoverWithRealStorage(path));
        EXPECT_EQ(readAll(path), v.before);
        EXPECT_FALSE(Storage::system().exists(journalPath));
    }
}

}  // namespace
}  // namespace jet
