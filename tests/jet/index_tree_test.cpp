// Index trees grown past two levels and shrunk back, on copies, checked afterwards by our
// reader, our check and the independent readers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>

#include "fault_storage.h"
#include "format/bytes.h"
#include "format/header.h"
#include "format/layout.h"
#include "io/pager.h"
#include "long_name.h"
#include "page/index_page.h"
#include "table/catalog.h"
#include "table/table_impl.h"
#include "table/text_codec.h"
#include "table/value_decoder.h"
#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

using testing::FileRows;
using testing::longName;
using testing::TempDir;

// The index trees of a file, level by level: the pages of each level are linked in the
// order the level above names them, every node page has entries and a tail; faults, if any,
// and the most levels of any tree (a lone leaf counting as one).
struct Trees {
    std::string faults;
    int deepest = 0;
};

Trees readTrees(const std::string& path, const FormatLayout& layout) {
    const std::vector<std::uint8_t> bytes = test::readBytes(path);
    const std::size_t size = layout.pageSize;
    std::map<std::uint32_t, IndexPage> pages;
    std::set<std::uint32_t> children;
    for (std::uint32_t number = 0; number < bytes.size() / size; ++number) {
        const std::uint8_t type = bytes[number * size];
        if (type != 0x03 && type != 0x04) continue;
        const IndexPage page =
            parseIndexPage(layout, Bytes(bytes).subspan(number * size, size), number);
        for (const IndexEntry& entry : page.entries) children.insert(entry.child);
        if (!page.leaf) children.insert(page.tail);
        pages.emplace(number, page);
    }
    Trees trees;
    const auto fault = [&](std::uint32_t page, const std::string& what) {
        trees.faults += "page " + std::to_string(page) + ": " + what + "\n";
    };
    for (const auto& [root, unused] : pages) {
        if (children.count(root)) continue;
        std::vector<std::uint32_t> level{root};
        int levels = 0;
        while (!level.empty() && levels <= int(pages.size())) {
            ++levels;
            std::vector<std::uint32_t> below;
            for (std::size_t i = 0; i < level.size(); ++i) {
                if (!pages.count(level[i])) {
                    fault(level[i], "named as a child but not an index page");
                    return trees;
                }
                const IndexPage& page = pages.at(level[i]);
                if (page.leaf != pages.at(level.front()).leaf)
                    fault(level[i], "leaf and node mixed");
                if (page.previous != (i == 0 ? 0 : level[i - 1])) fault(level[i], "previous link");
                if (page.next != (i + 1 == level.size() ? 0 : level[i + 1]))
                    fault(level[i], "next link");
                if (page.leaf) continue;
                if (page.entries.empty() || page.tail == 0)
                    fault(level[i], "node without entries or tail");
                for (const IndexEntry& entry : page.entries) below.push_back(entry.child);
                below.push_back(page.tail);
            }
            level = std::move(below);
        }
        trees.deepest = std::max(trees.deepest, levels);
    }
    return trees;
}

// Per real index of a table: the count of distinct keys its table definition states, and the
// distinct keys its leaves hold.
struct KeyCount {
    std::uint32_t stated = 0;
    std::size_t held = 0;
};

std::vector<KeyCount> keyCounts(const std::string& path, const std::string& tableName,
                                std::optional<int> codePage) {
    auto opened = Storage::system().open(path, OpenMode::Read);
    PageImage start(4096);
    opened->readAt(0, start);
    const FormatLayout layout = detectFormat(start);
    Pager pager(Storage::system(), std::move(opened), layout.pageSize);
    TextCodec text(layout.format, codePage.value_or(decodeHeader(*pager.read(0)).codePage));
    ValueDecoder values(pager, layout, text);
    const DatabaseContext context{pager, layout, text, values};
    std::uint32_t definitionPage = 0;
    for (const CatalogEntry& entry : readCatalog(context)) {
        if (entry.name == tableName) definitionPage = entry.definitionPage;
    }
    const TableDefinition table = readTableDefinition(pager, layout, text, definitionPage);
    std::vector<KeyCount> counts;
    for (std::size_t real = 0; real < table.realIndexes.size(); ++real) {
        KeyCount count;
        count.stated =
            readU32(*pager.read(definitionPage),
                    layout.tdefBlocksStart + real * layout.realIndexStatSize + 4, "a definition");
        IndexPage page = parseIndexPage(layout, *pager.read(table.realIndexes[real].firstPage),
                                        table.realIndexes[real].firstPage);
        while (!page.leaf) {
            const std::uint32_t child = page.entries.empty() ? page.tail : page.entries[0].child;
            page = parseIndexPage(layout, *pager.read(child), child);
        }
        std::set<std::vector<std::uint8_t>> keys;
        while (true) {
            for (const IndexEntry& entry : page.entries) {
                keys.emplace(entry.bytes.begin(), entry.bytes.end() - 4);
            }
            if (page.next == 0) break;
            const std::uint32_t next = page.next;
            page = parseIndexPage(layout, *pager.read(next), next);
        }
        count.held = keys.size();
        counts.push_back(count);
    }
    return counts;
}

// What changes did to the stated counts is what they did to the distinct keys.
void expectKeyCountsFollow(const std::vector<KeyCount>& before,
                           const std::vector<KeyCount>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t real = 0; real < before.size(); ++real) {
        EXPECT_EQ(std::int64_t(after[real].stated) - std::int64_t(before[real].stated),
                  std::int64_t(after[real].held) - std::int64_t(before[real].held))
            << "real index " << real;
    }
}

// Changes one table's rows, keeping beside them what every row must hold afterwards.
class Rows {
  public:
    Rows(Database& database, const std::string& table, FileRows& expected)
        : table_(database.table(table)), expected_(expected[table]), ids_(table_.rowIds()) {}

    std::size_t count() const { return ids_.size(); }

    void set(std::size_t row, const std::string& column, Value value) {
        const int position = table_.findColumn(column).value();
        const ColumnChange change{position, value};
        table_.updateRow(ids_.at(row), std::span(&change, 1));
        expected_[{ids_[row].page, ids_[row].slot}][std::size_t(position)] = std::move(value);
    }

    void remove(std::size_t row) {
        table_.deleteRow(ids_.at(row));
        expected_.erase({ids_[row].page, ids_[row].slot});
    }

  private:
    Table& table_;
    testing::TableRows& expected_;
    std::vector<RowId> ids_;
};

void growNames(Rows& rows) {
    for (std::size_t row = 0; row < rows.count(); ++row) rows.set(row, "name", longName(row, 96));
}

// Keys of rows [0, swept) lengthened to `length` from the last back (a node page takes a
// child from the full one after it, as in KeysLengthenedInReverseOrderOnThreeLevels); then
// `moved` rows from the end renamed to keys just before row `before`'s, which split the leaf
// they go to and fill its node page; then the rows from the end deleted down to `kept`: the
// last node page, left with one child, takes one from that full node page before it.
void lengthenThenDeleteFromTheEnd(Rows& rows, std::size_t swept, std::size_t length,
                                  std::size_t moved, std::size_t before, std::size_t kept) {
    growNames(rows);
    for (std::size_t row = swept; row-- > 0;) rows.set(row, "name", longName(row, length));
    for (std::size_t i = 0; i < moved; ++i) {
        rows.set(rows.count() - 1 - i, "name", longName(before, 96) + char16_t(u'A' + i));
    }
    for (std::size_t row = rows.count() - moved; row-- > kept;) rows.remove(row);
}

struct TreeCase {
    const char* name;
    const char* file;
    const char* table;
    std::function<void(Rows&)> edit;
    int levels;  // of the deepest index afterwards
    const FormatLayout& layout = kJet4Layout;
    std::optional<int> codePage = {};
};

const TreeCase kCases[] = {
    // Long keys in every row: leaves split, then node pages, and the root node splits too.
    {"NodePagesSplitAndTheRootGainsALevel", "indexed.mdb", "ypml", growNames, 3},
    // Short keys gather on one leaf while the long ones leave theirs: last entries change up
    // the path, emptied pages go, and the tree shrinks back to its root.
    {"KeysShortenedInReverseOrderOnThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         for (std::size_t row = rows.count(); row-- > 0;) {
             rows.set(row, "name", longName(row, 4 + row % 5));
         }
     },
     1},
    // Deleting from a three-level tree empties leaves and node pages; node pages left with
    // one child hand it over; the root takes the place of its only child.
    {"EveryOtherRowThenAllDeletedFromThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         for (std::size_t row = 0; row < rows.count(); row += 2) rows.remove(row);
         for (std::size_t row = 1; row < rows.count(); row += 2) rows.remove(row);
     },
     1},
    // Every key moved past the others, in a scattered order: node pages below the root split
    // while the leaves they named are emptied.
    {"KeysMovedToTheEndOnThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         const std::size_t count = rows.count();
         for (std::size_t i = 0; i < count; ++i) {
             const std::size_t row = i * 37 % count;
             rows.set(row, "name", longName(count + row, 96 - i % 40));
         }
     },
     2},
    {"LastRowsDeletedFirstFromThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         for (std::size_t row = rows.count(); row-- > 10;) rows.remove(row);
     },
     2},
    // Every key moved just past its old one, from the last back: each leaf's last entry goes
    // on to the next leaf, so leaves empty from the front while those after them split. A
    // node page left with one child beside a full neighbour takes a child from it instead.
    {"KeysLengthenedInReverseOrderOnThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         for (std::size_t row = rows.count(); row-- > 0;) rows.set(row, "name", longName(row, 97));
     },
     3},
    // The same in one change per key, each set to what it holds; then every row deleted in key
    // order, emptying the node pages that took children from their neighbours.
    {"KeysSetAgainInReverseOrderThenDeletedOnThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) {
         growNames(rows);
         for (std::size_t row = rows.count(); row-- > 0;) rows.set(row, "name", longName(row, 96));
         for (std::size_t row = 0; row < rows.count(); ++row) rows.remove(row);
     },
     1},
    {"KeysLengthenedThenLastRowsDeletedOnThreeLevels", "indexed.mdb", "ypml",
     [](Rows& rows) { lengthenThenDeleteFromTheEnd(rows, rows.count(), 97, 10, 60, 100); }, 3},
    {"AceKeysLengthenedThenLastRowsDeletedOnThreeLevels", "indexed.accdb", "ypml",
     [](Rows& rows) { lengthenThenDeleteFromTheEnd(rows, 173, 100, 8, 99, 20); }, 3},
    // Keys so long that a node page names four children at most: node pages of node pages
    // take children from their neighbours too, and the tree gains a fifth level.
    {"AceKeysOfFourLevelsLengthenedInReverseOrder", "indexed.accdb", "ypml",
     [](Rows& rows) {
         for (std::size_t row = 0; row < rows.count(); ++row) {
             rows.set(row, "name", longName(row, 250));
         }
         for (std::size_t row = rows.count(); row-- > 0;) rows.set(row, "name", longName(row, 251));
     },
     5},
    {"EveryRowDeletedFromATwoLevelIndex", "compIndexTestV2000.mdb", "Table1",
     [](Rows& rows) {
         for (std::size_t row = 0; row < rows.count(); ++row) rows.remove(row);
     },
     1},
    {"EveryRowDeletedFromAJet3TwoLevelIndex", "compIndexTestV1997.mdb", "Table1",
     [](Rows& rows) {
         for (std::size_t row = rows.count(); row-- > 0;) rows.remove(row);
     },
     1, kJet3Layout, 1252},
};

class IndexTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(IndexTreeTest, EveryReaderReadsWhatWasWritten) {
    const TreeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(c.file));
    OpenOptions options;
    options.codePage = c.codePage;
    FileRows expected = testing::readAllRows(path, options);
    {
        options.writable = true;
        const auto database = Database::open(path, options);
        Rows rows(*database, c.table, expected);
        c.edit(rows);
        database->commit();
    }
    options.writable = false;
    EXPECT_EQ(testing::readAllRows(path, options), expected);
    const Trees trees = readTrees(path, c.layout);
    EXPECT_EQ(trees.faults, "");
    EXPECT_EQ(trees.deepest, c.levels);
    EXPECT_EQ(testing::verifyWithEveryReader(path, c.codePage), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, IndexTreeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes `changes` to indexed.mdb's ypml in one commit group, then reads the file back: the rows
// expected, sound trees, every reader agreeing.
void changeInOneGroup(const std::function<void(Database&, Rows&)>& changes) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexed.mdb"));
    FileRows expected = testing::readAllRows(path, {});
    {
        OpenOptions options;
        options.writable = true;
        options.commitInterval = std::chrono::hours(1);
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        changes(*database, rows);
        database->commit();
    }
    EXPECT_EQ(testing::readAllRows(path, {}), expected);
    EXPECT_EQ(readTrees(path, kJet4Layout).faults, "");
    EXPECT_EQ(testing::verifyWithEveryReader(path, std::nullopt), "");
}

// Index pages changed by many changes of one commit group are written out once: a reader
// before the commit (here the check) sees every change, and changes after it build on what
// it read.
TEST(IndexTreeBeforeCommit, TheCheckSeesEveryChangeAndLaterChangesKeepIt) {
    changeInOneGroup([](Database& database, Rows& rows) {
        for (std::size_t row = 0; row < rows.count(); ++row) {
            rows.set(row, "name", longName(row, 8 + row % 5));
        }
        EXPECT_EQ(database.changesSaved(), 0u);
        EXPECT_EQ(database.check(), std::vector<std::string>{});
        for (std::size_t row = 0; row < rows.count(); row += 3) {
            rows.set(row, "name", longName(rows.count() + row, 6));
        }
        EXPECT_EQ(database.check(), std::vector<std::string>{});
    });
}

// Renames to keys of long shared beginnings, and deletes, in a seeded random order, with the
// check after every change (which lays held pages out, as any read does) and a commit now and
// then: entries removed from a held leaf can lengthen the prefix its entries share, and an edit
// of the page's image in place afterwards goes by the prefix the image has.
TEST(IndexTreeBeforeCommit, RandomRenamesAndDeletesLeaveEveryIndexSoundAfterEachChange) {
    changeInOneGroup([](Database& database, Rows& rows) {
        std::mt19937 random(1);
        std::vector<std::size_t> live(rows.count());
        std::iota(live.begin(), live.end(), 0);
        for (int change = 0; change < 1700 && !live.empty(); ++change) {
            const std::size_t pick = random() % live.size();
            if (random() % 100 < 3) {
                rows.remove(live[pick]);
                live.erase(live.begin() + std::ptrdiff_t(pick));
            } else {
                const std::uint32_t kind = random() % 4;
                const std::uint32_t letters = 1 + random() % (kind == 0 ? 40 : 6);
                std::u16string value = kind == 1   ? u"ZZZZZZZZZZZZ"
                                       : kind == 2 ? std::u16string(34, u'M')
                                                   : u"";
                for (std::uint32_t i = 0; i < letters; ++i) {
                    value.push_back(char16_t(u'A' + random() % (kind == 3 ? 2 : 26)));
                }
                try {
                    rows.set(live[pick], random() % 2 ? "name" : "vek", value);
                } catch (const Error& e) {
                    ASSERT_NE(std::string(e.what()).find("unique index"), std::string::npos)
                        << e.what();
                }
                if (random() % 200 == 0) database.commit();
            }
            ASSERT_EQ(database.check(), std::vector<std::string>{}) << "after change " << change;
        }
    });
}

// A change refused by a later index (a unique name taken) after an earlier one edited its
// leaves in place leaves those leaves as they were, for the changes after it.
TEST(IndexTreeBeforeCommit, AChangeRefusedByALaterIndexLeavesTheEarlierOnesAsTheyWere) {
    changeInOneGroup([](Database& database, Rows& rows) {
        for (std::size_t row = 0; row < rows.count(); ++row) {
            rows.set(row, "vek", longName(row, 6));
        }
        Table& table = database.table("ypml");
        const std::vector<RowId> ids = table.rowIds();
        const int name = table.findColumn("name").value();
        for (std::size_t row = 0; row + 1 < rows.count(); ++row) {
            // Both columns at once: each index is upkept in turn, and the name is the next row's.
            const ColumnChange both[] = {
                {table.findColumn("vek").value(), longName(rows.count() + row, 6)},
                {name, table.readRow(ids[row + 1])[std::size_t(name)]}};
            EXPECT_THROW(table.updateRow(ids[row], both), Error);
        }
        EXPECT_EQ(database.check(), std::vector<std::string>{});
        for (std::size_t row = 0; row < rows.count(); row += 2) {
            rows.set(row, "vek", longName(2 * rows.count() + row, 5));
        }
    });
}

// Long names grow the name index by many leaves; short ones, gathering on one leaf, empty and
// free the others; long names again need as many leaves, and take the freed ones before the
// file grows, whether the changes that freed them were saved in between (`savedBetween`) or are
// still in the group being written.
std::uintmax_t regrownSize(bool savedBetween, std::uintmax_t& grownSize) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexed.mdb"));
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        options.commitInterval = std::chrono::hours(1);
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        growNames(rows);
        database->commit();
        grownSize = std::filesystem::file_size(path);
        for (std::size_t row = rows.count(); row-- > 0;) rows.set(row, "name", longName(row, 4));
        if (savedBetween) database->commit();
        for (std::size_t row = 0; row < rows.count(); ++row) {
            rows.set(row, "name", longName(row, 90));
        }
        database->commit();
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(readTrees(path, kJet4Layout).faults, "");
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    return std::filesystem::file_size(path);
}

TEST(IndexPageReuse, PagesFreedBySavedChangesAreTakenBeforeTheFileGrows) {
    std::uintmax_t grown = 0;
    EXPECT_LE(regrownSize(true, grown), grown);
}

TEST(IndexPageReuse, PagesFreedInTheGroupBeingWrittenAreTakenBeforeTheFileGrows) {
    std::uintmax_t grown = 0;
    EXPECT_LE(regrownSize(false, grown), grown);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A group whose changes free index pages and take them again commits whole or not at all: cut
// short at any moment of its commit, the file is as the group found it or as it left it, sound
// for every reader.
TEST(IndexPageReuse, AGroupTakingThePagesItFreedIsCommittedWholeOrNotAtAll) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexed.mdb"));
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        growNames(rows);
    }
    const std::vector<std::uint8_t> grown = test::readBytes(path);
    const FileRows before = expected;
    // Shortened, then long again, in the one group that its commit writes; the operations it
    // asks of the device.
    const auto shortenAndRegrow = [&](testing::FaultStorage& storage) {
        writeBytes(path, grown);
        expected = before;
        OpenOptions options;
        options.writable = true;
        options.commitInterval = std::chrono::hours(1);
        options.storage = &storage;
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        for (std::size_t row = rows.count(); row-- > 0;) rows.set(row, "name", longName(row, 4));
        for (std::size_t row = 0; row < rows.count(); ++row) {
            rows.set(row, "name", longName(row, 90));
        }
        const int planned = storage.operations();
        try {
            database->commit();
        } catch (const Error&) {
        }
        return planned;
    };
    testing::FaultStorage whole(-1, false);
    const int start = shortenAndRegrow(whole);
    const int end = whole.operations();
    ASSERT_GT(end - start, 4);
    for (int failAt = start; failAt < end; ++failAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(failAt));
        testing::FaultStorage crashing(failAt, true);
        shortenAndRegrow(crashing);
        {  // opening to write rolls back what the crash left half done
            OpenOptions options;
            options.writable = true;
            Database::open(path, options);
        }
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        const FileRows now = testing::readAllRows(path);
        EXPECT_TRUE(test::readBytes(path) == grown || now == expected);
        EXPECT_EQ(readTrees(path, kJet4Layout).faults, "");
        EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    }
}

// The table definition's counts of distinct keys move with the keys: kept as change after
// change of one commit group moves them, read back mid-group, and written once per group or
// with every change. The rows' keys are all made of known codes first, so that every count
// is kept exactly.
struct KeyCountCase {
    const char* name;
    std::chrono::milliseconds commitInterval;
    std::function<void(Database&, Rows&)> edit;
};

const KeyCountCase kKeyCountCases[] = {
    {"KeysSharedThenParted", std::chrono::hours(1),
     [](Database&, Rows& rows) {
         for (std::size_t row = 0; row < rows.count(); ++row) {
             rows.set(row, "vek", longName(row % 7, 6));
         }
         for (std::size_t row = 0; row < rows.count(); row += 3) {
             rows.set(row, "vek", longName(row, 6));
         }
     }},
    {"EveryChangeItsOwnGroup", std::chrono::milliseconds(0),
     [](Database&, Rows& rows) {
         for (std::size_t row = 0; row < rows.count(); ++row) {
             rows.set(row, "vek", longName(row % 11, 6));
         }
     }},
    {"CheckedMidGroupThenChangedOn", std::chrono::hours(1),
     [](Database& database, Rows& rows) {
         for (std::size_t row = 0; row < rows.count() / 2; ++row) {
             rows.set(row, "vek", longName(row % 5, 6));
         }
         EXPECT_EQ(database.check(), std::vector<std::string>{});
         for (std::size_t row = rows.count() / 2; row < rows.count(); ++row) {
             rows.set(row, "vek", longName(row % 5, 6));
         }
     }},
    {"ChangedThenDeletedInOneGroup", std::chrono::hours(1),
     [](Database&, Rows& rows) {
         for (std::size_t row = 0; row < rows.count(); ++row) {
             rows.set(row, "vek", longName(row % 13, 6));
         }
         for (std::size_t row = 0; row < rows.count(); row += 2) rows.remove(row);
     }},
};

void PrintTo(const KeyCountCase& c, std::ostream* out) {
    *out << c.name;
}

class IndexKeyCountTest : public ::testing::TestWithParam<KeyCountCase> {};

TEST_P(IndexKeyCountTest, TheStatedCountsMoveWithTheDistinctKeys) {
    const KeyCountCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexed.mdb"));
    FileRows expected = testing::readAllRows(path, {});
    OpenOptions options;
    options.writable = true;
    {
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        for (std::size_t row = 0; row < rows.count(); ++row) {
            rows.set(row, "name", longName(row, 6));
            rows.set(row, "vek", longName(row, 4));
        }
    }
    const std::vector<KeyCount> before = keyCounts(path, "ypml", std::nullopt);
    {
        options.commitInterval = c.commitInterval;
        const auto database = Database::open(path, options);
        Rows rows(*database, "ypml", expected);
        c.edit(*database, rows);
    }
    expectKeyCountsFollow(before, keyCounts(path, "ypml", std::nullopt));
    EXPECT_EQ(testing::readAllRows(path, {}), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path, std::nullopt), "");
}

INSTANTIATE_TEST_SUITE_P(Changes, IndexKeyCountTest, ::testing::ValuesIn(kKeyCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
