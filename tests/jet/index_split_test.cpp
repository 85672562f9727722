// How the index tree splits its leaves as entries come in ascending order: each key's entries
// in row order, as a fill gives them, pack their leaves full rather than leaving every leaf
// half empty.
#include <gtest/gtest.h>

#include <algorithm>

#include "format/header.h"
#include "index/index_tree.h"
#include "io/pager.h"
#include "page/index_page.h"
#include "table/catalog.h"
#include "table/table_impl.h"
#include "table/text_codec.h"
#include "table/value_decoder.h"
#include "test_files.h"

namespace jet {
namespace {

constexpr std::size_t kEntryArea = 4096 - 0x1E0;

// Entries of `keys` keys taken in turn, each key's rows ascending: 0x7F, then a key byte
// above every text code, then the row pointer.
std::vector<std::uint8_t> entryOf(std::size_t key, std::uint32_t row) {
    return {0x7F,
            std::uint8_t(0xF0 + key),
            0x01,
            0x00,
            std::uint8_t(row >> 16),
            std::uint8_t(row >> 8),
            std::uint8_t(row),
            std::uint8_t(row % 7)};
}

// The vek index of indexed.mdb, changed in a plan that is never staged.
class IndexSplit : public ::testing::Test {
  protected:
    void SetUp() override {
        opened_ = Storage::system().open(test::dataFile("indexed.mdb"), OpenMode::Read);
        PageImage start(4096);
        opened_->readAt(0, start);
        layout_ = detectFormat(start);
        pager_ = std::make_unique<Pager>(Storage::system(), std::move(opened_), layout_.pageSize);
        TextCodec text(layout_.format, decodeHeader(*pager_->read(0)).codePage);
        ValueDecoder values(*pager_, layout_, text);
        const DatabaseContext context{*pager_, layout_, text, values};
        std::uint32_t definitionPage = 0;
        for (const CatalogEntry& entry : readCatalog(context)) {
            if (entry.name == "ypml") definitionPage = entry.definitionPage;
        }
        table_ = readTableDefinition(*pager_, layout_, text, definitionPage);
        const auto vek =
            std::find_if(table_.columns.begin(), table_.columns.end(),
                         [](const auto& column) { return column.column.name == "vek"; });
        ASSERT_NE(vek, table_.columns.end());
        const auto index =
            std::find_if(table_.realIndexes.begin(), table_.realIndexes.end(),
                         [&](const RealIndexDefinition& real) {
                             return real.columns.size() == 1 &&
                                    real.columns[0].columnNumber == vek->column.number;
                         });
        ASSERT_NE(index, table_.realIndexes.end());
        index_ = &*index;
        plan_ = std::make_unique<PagePlan>(*pager_);
        pages_ = std::make_unique<IndexPageCache>(layout_, *pager_);
        tree_ = std::make_unique<IndexTree>(layout_, *plan_, *pages_, freed_, *index_, "vek");
    }

    struct Leaf {
        int key = -2;  // -1: several
        std::size_t free = 0, entries = 0;
    };
    // The leaves, in order, as the plan holds them (with what it changed in place); `keyOf`
    // tells an entry's key, -1 for none of interest.
    template <typename KeyOf>
    std::vector<Leaf> leaves(KeyOf keyOf) {
        std::uint32_t page = index_->firstPage;
        IndexPage current = parseIndexPage(layout_, pages_->image(*plan_, page), page);
        while (!current.leaf) {
            page = current.entries.empty() ? current.tail : current.entries.front().child;
            current = parseIndexPage(layout_, pages_->image(*plan_, page), page);
        }
        std::vector<Leaf> found;
        while (true) {
            int key = -2;
            for (const IndexEntry& entry : current.entries) {
                const int of = keyOf(entry.bytes);
                key = key == -2 || key == of ? of : -1;
            }
            found.push_back({key, readU16(pages_->image(*plan_, page), 2, "an index page"),
                             current.entries.size()});
            if (current.next == 0) break;
            page = current.next;
            current = parseIndexPage(layout_, pages_->image(*plan_, page), page);
        }
        return found;
    }

    std::unique_ptr<File> opened_;
    FormatLayout layout_;
    std::unique_ptr<Pager> pager_;
    TableDefinition table_;
    const RealIndexDefinition* index_ = nullptr;
    std::unique_ptr<PagePlan> plan_;
    std::unique_ptr<IndexPageCache> pages_;
    FreedPages freed_;
    std::unique_ptr<IndexTree> tree_;
};

TEST_F(IndexSplit, EachKeysEntriesInRowOrderFillTheirLeaves) {
    constexpr std::size_t kKeys = 3, kRows = 5000;
    for (std::uint32_t row = 0; row < kRows * kKeys; ++row) {
        tree_->insert(entryOf(row % kKeys, 0x10000 + row), RowPointer{0, 0});
    }

    // Those of one key but its last are full, and hold its entries as Access does, without the
    // bytes all of them share.
    const std::vector<Leaf> found = leaves([](const std::vector<std::uint8_t>& bytes) {
        return bytes.size() == 8 && bytes[1] >= 0xF0 ? bytes[1] : -1;
    });
    std::size_t full = 0;
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        const Leaf& leaf = found[i];
        if (leaf.key < 0 || found[i + 1].key != leaf.key) continue;
        EXPECT_LT(leaf.free, kEntryArea / 10) << "leaf " << i << " of key " << leaf.key;
        // Past the key and the high byte of the row pointer, three bytes an entry.
        EXPECT_GT(leaf.entries, kEntryArea / 4) << "leaf " << i << " of key " << leaf.key;
        ++full;
    }
    EXPECT_GE(full, kKeys) << "each key fills more than a leaf";
}

// Many keys each met again, in rounds, among all the others, as a fill of a table whose values
// repeat gives them: each new entry ends its key's run somewhere inside a full leaf.
TEST_F(IndexSplit, KeysMetAgainAmongOthersLeaveNoNearlyEmptyLeaf) {
    constexpr std::uint32_t kKeys = 600, kRounds = 6;
    std::uint32_t row = 0x10000;
    for (std::uint32_t round = 0; round < kRounds; ++round) {
        for (std::uint32_t i = 0; i < kKeys; ++i) {
            // Every key once a round, in an order that is not theirs.
            const std::uint32_t key = (i * 7919 + round * 101) % kKeys;
            tree_->insert({0x7F, std::uint8_t(0xE0 + key / 200), std::uint8_t(key % 200 + 1), 0x01,
                           0x00, std::uint8_t(row >> 16), std::uint8_t(row >> 8), std::uint8_t(row),
                           std::uint8_t(row % 7)},
                          RowPointer{0, 0});
            ++row;
        }
    }

    // A leaf split in the middle keeps half of it; one left nearly empty is the fault.
    const std::vector<Leaf> found = leaves([](const std::vector<std::uint8_t>&) { return -1; });
    ASSERT_GT(found.size(), 2u);
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        EXPECT_LT(found[i].free, kEntryArea * 3 / 4)
            << "leaf " << i << " of " << found.size() << " holds " << found[i].entries;
    }
}

}  // namespace
}  // namespace jet
