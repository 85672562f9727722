// A leaf whose first entries go shares a longer prefix among those left, which it is stored
// with once composed again; entries later edited into its image in place must take that
// prefix, in the commit group that composed it and in the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include "format/header.h"
#include "index/index_tree.h"
#include "io/pager.h"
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

using testing::TempDir;

constexpr std::uint32_t kEntries = 2000;

// Entry `i` of keys above every text code, in the order of `i`, naming row `copy`: the bytes
// after `i`'s own vary, so that a leaf holds a few hundred of them.
std::vector<std::uint8_t> entryOf(std::uint32_t i, std::uint32_t copy = 0) {
    const std::uint8_t high = std::uint8_t(i >> 8), low = std::uint8_t(i);
    const std::uint32_t row = 0x10000 + i + copy * kEntries;
    return {0x7F,
            0xF2,
            0xAA,
            0xAA,
            0xAA,
            0xAA,
            high,
            low,
            std::uint8_t(low ^ 0x55),
            0x01,
            0x00,
            std::uint8_t(row >> 16),
            std::uint8_t(row >> 8),
            std::uint8_t(row),
            std::uint8_t(i % 7)};
}

RowPointer rowOf(const std::vector<std::uint8_t>& entry) {
    const std::size_t at = entry.size() - 4;
    return {std::uint32_t(entry[at]) << 16 | std::uint32_t(entry[at + 1]) << 8 | entry[at + 2],
            entry[at + 3]};
}

// The `i` an entry of entryOf has.
std::optional<std::uint32_t> numberOf(const std::vector<std::uint8_t>& entry) {
    if (entry.size() != 15 || entry[1] != 0xF2) return std::nullopt;
    return std::uint32_t(entry[6]) << 8 | entry[7];
}

struct PrefixCase {
    const char* name;
    bool committedBetween;  // the leaf composed at a commit, else for the edit itself
};

class IndexPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(IndexPrefixTest, EntriesEditedInPlaceAfterTheLeafsPrefixGrewReadBack) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("indexed.mdb"));
    {
        auto opened = Storage::system().open(path, OpenMode::ReadWrite);
        PageImage start(4096);
        opened->readAt(0, start);
        const FormatLayout layout = detectFormat(start);
        Pager pager(Storage::system(), std::move(opened), layout.pageSize);
        pager.enableWriting(std::chrono::hours(1));
        pager.beginWriting();
        std::optional<TableDefinition> table;
        {
            const Pager::ReadScope reading(pager);
            TextCodec text(layout.format, decodeHeader(*pager.read(0)).codePage);
            ValueDecoder values(pager, layout, text);
            const DatabaseContext context{pager, layout, text, values};
            for (const CatalogEntry& entry : readCatalog(context)) {
                if (entry.name == "ypml") {
                    table = readTableDefinition(pager, layout, text, entry.definitionPage);
                }
            }
        }
        ASSERT_TRUE(table);
        const auto vek =
            std::find_if(table->columns.begin(), table->columns.end(),
                         [](const auto& column) { return column.column.name == "vek"; });
        ASSERT_NE(vek, table->columns.end());
        const auto index =
            std::find_if(table->realIndexes.begin(), table->realIndexes.end(),
                         [&](const RealIndexDefinition& real) {
                             return real.columns.size() == 1 &&
                                    real.columns[0].columnNumber == vek->column.number;
                         });
        ASSERT_NE(index, table->realIndexes.end());
        IndexPageCache pages(layout, pager);
        FreedPages freed;
        // One change, planned and staged as the writer does.
        const auto change = [&](const std::function<void(IndexTree&)>& edits) {
            const Pager::ReadScope reading(pager);
            pages.beginPlan();
            freed.beginPlan();
            PagePlan plan(pager);
            IndexTree tree(layout, plan, pages, freed, *index, "vek");
            edits(tree);
            pager.stage(plan.take());
            pages.planStaged();
            freed.planStaged();
        };
        // The leaves holding only entries of entryOf, in order: their pages and the entries'
        // numbers.
        const auto leaves = [&] {
            const Pager::ReadScope reading(pager);
            std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> found;
            std::uint32_t page = index->firstPage;
            IndexPage current = parseIndexPage(layout, *pager.read(page), page);
            while (!current.leaf) {
                page = current.entries.empty() ? current.tail : current.entries.front().child;
                current = parseIndexPage(layout, *pager.read(page), page);
            }
            while (true) {
                std::vector<std::uint32_t> numbers;
                for (const IndexEntry& entry : current.entries) {
                    if (const auto number = numberOf(entry.bytes)) numbers.push_back(*number);
                }
                if (!numbers.empty() && numbers.size() == current.entries.size()) {
                    found.emplace_back(page, numbers);
                }
                if (current.next == 0) break;
                page = current.next;
                current = parseIndexPage(layout, *pager.read(page), page);
            }
            return found;
        };

        std::set<std::pair<std::uint32_t, std::uint32_t>> mine;  // the entries of entryOf in it
        change([&](IndexTree& tree) {
            for (std::uint32_t i = 0; i < kEntries; ++i) {
                tree.insert(entryOf(i), RowPointer{0, 0});
                mine.emplace(i, 0);
            }
        });
        pager.commit();
        // A leaf whose first entries have a lower high byte of `i` than its last, and the one after
        // it; the entries of a lower high byte go.
        const auto before = leaves();
        const auto leaf = std::find_if(before.begin(), before.end(), [](const auto& found) {
            return found.second.front() >> 8 != found.second.back() >> 8;
        });
        ASSERT_NE(leaf, before.end());
        ASSERT_NE(leaf + 1, before.end());
        const std::vector<std::uint32_t>& next = (leaf + 1)->second;
        std::vector<std::uint32_t> expected;
        for (const std::uint32_t i : leaf->second) {
            if (i >> 8 == leaf->second.back() >> 8) {
                expected.push_back(i);
                continue;
            }
            change([&](IndexTree& tree) { tree.removeRow(rowOf(entryOf(i)), entryOf(i)); });
            mine.erase({i, 0});
        }
        for (std::size_t n = 0; n + 1 < next.size(); ++n) {
            change([&](IndexTree& tree) {
                tree.removeRow(rowOf(entryOf(next[n])), entryOf(next[n]));
            });
            mine.erase({next[n], 0});
        }
        if (GetParam().committedBetween) pager.commit();

        // The last entry of the next leaf goes, which frees it and relinks the leaf; an entry is
        // then edited into the middle of the leaf.
        const std::uint32_t middle = expected[expected.size() / 2];
        change([&](IndexTree& tree) {
            tree.removeRow(rowOf(entryOf(next.back())), entryOf(next.back()));
            tree.insert(entryOf(middle, 1), rowOf(entryOf(middle, 1)));
        });
        mine.erase({next.back(), 0});
        mine.emplace(middle, 1);
        pager.commit();

        expected.insert(std::find(expected.begin(), expected.end(), middle), middle);
        std::vector<std::uint32_t> after;
        ASSERT_NO_THROW({
            for (const auto& [page, numbers] : leaves()) {
                if (page == leaf->first) after = numbers;
            }
        });
        EXPECT_EQ(after, expected);

        // The entries go again, leaving the file's own: every reader then reads it as before.
        change([&](IndexTree& tree) {
            for (const auto& [i, copy] : mine)
                tree.removeRow(rowOf(entryOf(i, copy)), entryOf(i, copy));
        });
        pager.commit();
    }
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

INSTANTIATE_TEST_SUITE_P(Leaves, IndexPrefixTest,
                         ::testing::Values(PrefixCase{"ComposedAtTheCommitBefore", true},
                                           PrefixCase{"ComposedForTheEdit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
