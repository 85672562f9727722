#include "io/page_committer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fault_storage.h"
#include "io/checksum.h"
#include "jet/database.h"
#include "temp_dir.h"

namespace jet {
namespace {

using testing::FaultStorage;
using testing::TempDir;

constexpr std::uint32_t kPageSize = 2048;  // a Jet 3 page: four sectors

std::vector<std::uint8_t> page(char fill) {
    return std::vector<std::uint8_t>(kPageSize, fill);
}

// A file that can't be opened reads as empty, without an error.
std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Opening truncates, so shorter contents fully replace longer ones. The temporary stream closes at
// the end of the statement, so the bytes are out before the next step reads them.
void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Four pages before; after: two of them changed and the file grown by two.
struct Versions {
    std::vector<std::uint8_t> before, after;
    // Whole pages by page number; laying them over `before` gives `after`.
    PageImages change;
};

Versions makeVersions() {
    Versions v;
    for (char c : {'a', 'b', 'c', 'd'}) {
        const auto p = page(c);
        v.before.insert(v.before.end(), p.begin(), p.end());
    }
    // Pages 1 and 3 are replaced, 0 and 2 stay, and 4 and 5 lie past the old end: abcd becomes
    // aBcDEF.
    v.change = {{1, page('B')}, {3, page('D')}, {4, page('E')}, {5, page('F')}};
    v.after = v.before;
    // The growth must come before the copying: page 5 starts at byte 10240, while `before` ends at
    // 8192.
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

// A journal entry's checksum is joined from the CRC of the original it holds, which the
// commit also compares with what it read before: joined, it must be the checksum of the
// bytes one after another, whatever the prefix (none, as for the bare original, included).
TEST(PageCommitter, JoinedChecksumIsTheChecksumOfTheBytesInOrder) {
    struct Case {
        std::vector<std::uint8_t> prefix, block;
        std::uint32_t seed;
    };
    const std::vector<Case> cases = {
        {{}, page('a'), 7},
        {{1, 2, 3, 4, 5, 6, 7, 8}, page('b'), 0},
        {{9}, {}, 0x01020304},
        {{}, {}, 5},
        {std::vector<std::uint8_t>(32, 0xff), std::vector<std::uint8_t>(4096, 0x5a), 123456},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> whole = c.prefix;
        whole.insert(whole.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(checksumJoined(c.prefix.data(), c.prefix.size(), c.seed,
                                 plainCrc(c.block.data(), c.block.size()), c.block.size()),
                  checksum(whole.data(), whole.size(), c.seed))
            << c.prefix.size() << " bytes then " << c.block.size();
    }
}

TEST(PageCommitter, CommitWritesEveryPageAndLeavesNoJournal) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeAll(path, v.before);
    {
        // The enclosing block closes the file before it is read back.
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
        // The number of operations in a commit is not fixed here, so there is no upper bound: the
        // loop ends with the first run in which nothing failed.
        for (int failAt = 0;; ++failAt) {
            SCOPED_TRACE((crashes ? "crash at operation " : "failure at operation ") +
                         std::to_string(failAt));
            // A new directory each round keeps a journal left by one failure away from the next.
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
            // A fault must be reported and not swallowed, and a commit without a fault must not
            // throw.
            EXPECT_EQ(threw, storage.failed());
            if (threw && !crashes) {
                // Restored at once, unless only the journal's removal failed.
                const auto now = readAll(path);
                EXPECT_TRUE(now == v.before || Storage::system().exists(journalPathFor(path)));
            }
            // The result is ignored because both answers are right: depending on the moment, there
            // may or may not be a whole journal to roll back.
            recoverWithRealStorage(path);
            const auto result = readAll(path);
            EXPECT_TRUE(result == v.before || result == v.after);
            // After an error either version will do, but a commit that returned normally must have
            // lasted.
            if (!threw) {
                EXPECT_EQ(result, v.after);
            }
            EXPECT_FALSE(Storage::system().exists(journalPathFor(path)));
            if (!storage.failed()) break;
        }
    }
}

// The journal of committing v.change to v.before, written beside `path`.
void writeJournalOfTheChange(const std::string& path, const Versions& v) {
    // The originals are read from a scratch copy because the file at `path` may already hold
    // another state. Callers may therefore write that file before or after this call.
    TempDir scratch;
    const std::string before = scratch.file("before");
    writeAll(before, v.before);
    const auto file = Storage::system().open(before, OpenMode::Read);
    writeJournal(Storage::system(), journalPathFor(path), journalFor(*file, kPageSize, v.change));
}

TEST(PageCommitter, RecoverRestoresOriginalsAndSizeFromAWholeJournal) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeJournalOfTheChange(path, v);
    writeAll(path, v.after);  // as if a commit had written everything and then died

    EXPECT_TRUE(recoverWithRealStorage(path));
    // Besides restoring pages 1 and 3, this means cutting the file from 12288 bytes back to 8192.
    EXPECT_EQ(readAll(path), v.before);
    EXPECT_FALSE(Storage::system().exists(journalPathFor(path)));
}

TEST(PageCommitter, RecoverIgnoresAJournalCutShort) {
    TempDir dir;
    const std::string path = dir.file("db");
    const Versions v = makeVersions();
    writeAll(path, v.before);
    const std::string journalPath = journalPathFor(path);
    writeJournalOfTheChange(path, v);
    auto bytes = readAll(journalPath);
    // The cuts lose the last byte, the last 2048 bytes, and everything but the first 20 bytes.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - kPageSize, std::size_t{20}}) {
        SCOPED_TRACE("journal cut to " + std::to_string(cut) + " bytes");
        // Recovery removes the journal even when it is cut short, so each round writes it again
        // from `bytes`.
        writeAll(journalPath, {bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)});
        EXPECT_FALSE(recoverWithRealStorage(path));
        EXPECT_EQ(readAll(path), v.before);
        EXPECT_FALSE(Storage::system().exists(journalPath));
    }
}

// A journal is rolled back onto the file in any state its commit can leave, torn pages
// included, and onto nothing else: then both stay as they are and the refusal says why.
TEST(PageCommitter, AJournalIsRolledBackOnlyOntoTheFileItWasWrittenFor) {
    const Versions v = makeVersions();
    const auto with = [](std::vector<std::uint8_t> bytes, std::uint32_t page, std::size_t from,
                         std::size_t count, char fill) {
        if (bytes.size() < (page + 1) * kPageSize) bytes.resize((page + 1) * kPageSize);
        std::fill_n(bytes.begin() + page * kPageSize + from, count, fill);
        return bytes;
    };
    std::vector<std::uint8_t> grown = v.before;
    grown.resize(5 * kPageSize, 'E');
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* refusal;  // nullptr: rolled back to v.before
    };
    std::vector<std::uint8_t> torn = v.before;  // page 1 half written, page 3 not yet
    std::copy_n(v.after.begin() + kPageSize, kPageSize / 2, torn.begin() + kPageSize);
    const Case cases[] = {
        {"all written", v.after, nullptr},
        {"nothing written", v.before, nullptr},
        {"part written, the new pages not yet", grown, nullptr},
        {"a page torn", torn, nullptr},
        {"a changed page as no state of the commit has it", with(v.after, 3, 10, 1, 'x'),
         "page 3 holds neither"},
        {"an unchanged header page", with(v.after, 0, 0, 1, 'x'), "header page differs"},
        {"shorter than before", {v.before.begin(), v.before.end() - kPageSize}, "bytes long"},
        {"longer than after", with(v.after, 6, 0, 1, 'G'), "bytes long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("db");
        writeAll(path, c.file);
        writeJournalOfTheChange(path, v);
        const auto journal = readAll(journalPathFor(path));
        if (c.refusal == nullptr) {
            EXPECT_TRUE(recoverWithRealStorage(path));
            EXPECT_EQ(readAll(path), v.before);
            continue;
        }
        try {
            recoverWithRealStorage(path);
            ADD_FAILURE() << "rolled back";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("neither was changed"), std::string::npos);
        }
        EXPECT_EQ(readAll(path), c.file);
        EXPECT_EQ(readAll(journalPathFor(path)), journal);
    }
}

}  // namespace
}  // namespace jet
