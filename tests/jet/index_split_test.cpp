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

TEST(IndexSplit, EachKeysEntriesInRowOrderFillTheirLeaves) {
    const std::string path = test::dataFile("indexed.mdb");
    auto opened = Storage::system().open(path, OpenMode::Read);
    PageImage start(4096);
    opened->readAt(0, start);
    const FormatLayout layout = detectFormat(start);
    Pager pager(Storage::system(), std::move(opened), layout.pageSize);
    TextCodec text(layout.format, decodeHeader(*pager.read(0)).codePage);
    ValueDecoder values(pager, layout, text);
    const DatabaseContext context{pager, layout, text, values};
    std::uint32_t definitionPage = 0;
    for (const CatalogEntry& entry : readCatalog(context)) {
        if (entry.name == "ypml") definitionPage = entry.definitionPage;
    }
    const TableDefinition table = readTableDefinition(pager, layout, text, definitionPage);
    const auto vek = std::find_if(table.columns.begin(), table.columns.end(),
                                  [](const auto& column) { return column.column.name == "vek"; });
    ASSERT_NE(vek, table.columns.end());
    const auto index = std::find_if(
        table.realIndexes.begin(), table.realIndexes.end(), [&](const RealIndexDefinition& real) {
            return real.columns.size() == 1 && real.columns[0].columnNumber == vek->column.number;
        });
    ASSERT_NE(index, table.realIndexes.end());

    PagePlan plan(pager);
    IndexPageCache pages(layout, pager);
    FreedPages freed;
    IndexTree tree(layout, plan, pages, freed, *index, "vek");
    constexpr std::size_t kKeys = 3, kRows = 5000;
    for (std::uint32_t row = 0; row < kRows * kKeys; ++row) {
        tree.insert(entryOf(row % kKeys, 0x10000 + row), RowPointer{0, 0});
    }

    // The leaves, in order, as the plan holds them (with what it changed in place): those of one
    // key but its last are full, and hold its entries as Access does, without the bytes all of them
    // share.
    std::uint32_t page = index->firstPage;
    IndexPage current = parseIndexPage(layout, pages.image(plan, page), page);
    while (!current.leaf) {
        page = current.entries.empty() ? current.tail : current.entries.front().child;
        current = parseIndexPage(layout, pages.image(plan, page), page);
    }
    struct Leaf {
        int key = -2;  // -1: several
        std::size_t free = 0, entries = 0;
    };
    std::vector<Leaf> leaves;
    while (true) {
        int key = -2;
        for (const IndexEntry& entry : current.entries) {
            const int of = entry.bytes.size() == 8 && entry.bytes[1] >= 0xF0 ? entry.bytes[1] : -1;
            key = key == -2 || key == of ? of : -1;
        }
        leaves.push_back(
            {key, readU16(pages.image(plan, page), 2, "an index page"), current.entries.size()});
        if (current.next == 0) break;
        page = current.next;
        current = parseIndexPage(layout, pages.image(plan, page), page);
    }
    std::size_t full = 0;
    for (std::size_t i = 0; i + 1 < leaves.size(); ++i) {
        const Leaf& leaf = leaves[i];
        if (leaf.key < 0 || leaves[i + 1].key != leaf.key) continue;
        EXPECT_LT(leaf.free, kEntryArea / 10) << "leaf " << i << " of key " << leaf.key;
        // Past the key and the high byte of the row pointer, three bytes an entry.
        EXPECT_GT(leaf.entries, kEntryArea / 4) << "leaf " << i << " of key " << leaf.key;
        ++full;
    }
    EXPECT_GE(full, kKeys) << "each key fills more than a leaf";
}

}  // namespace
}  // namespace jet
