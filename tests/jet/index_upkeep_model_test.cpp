// Index upkeep against a plain model: every key moved just past where it was, from the last
// back, then, in a seeded random order, keys of long shared beginnings and many duplicates,
// longer and shorter, values set to what they hold, deletes, refused changes, and entries
// moved from a leaf about to be freed into the middle of the leaf before it, in short commit
// groups, one long one and a refill of every row. After
// each commit the leaves as written on disk hold exactly the model's entries, sorted, and the
// check finds nothing; at the end every reader reads the rows the model holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <random>
#include <tuple>

#include "format/header.h"
#include "index/index_keys.h"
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

using testing::longName;
using testing::TempDir;
using Entries = std::vector<std::vector<std::uint8_t>>;

// A table's definition and every real index's leaf entries, in leaf order, read from the
// file's bytes on disk by a pager of its own.
struct OnDisk {
    FormatLayout layout;
    TableDefinition table;
    std::vector<Entries> entries;              // by real index, in leaf order
    std::vector<std::vector<Entries>> leaves;  // the same, leaf by leaf
    std::string faults;
    int deepest = 0;  // levels of the deepest index, a lone leaf counting as one
};

OnDisk readOnDisk(const std::string& path, const std::string& tableName) {
    auto opened = Storage::system().open(path, OpenMode::Read);
    PageImage start(4096);
    opened->readAt(0, start);
    OnDisk disk;
    disk.layout = detectFormat(start);
    Pager pager(Storage::system(), std::move(opened), disk.layout.pageSize);
    TextCodec text(disk.layout.format, decodeHeader(*pager.read(0)).codePage);
    ValueDecoder values(pager, disk.layout, text);
    const DatabaseContext context{pager, disk.layout, text, values};
    for (const CatalogEntry& entry : readCatalog(context)) {
        if (entry.name == tableName) {
            disk.table = readTableDefinition(pager, disk.layout, text, entry.definitionPage);
        }
    }
    const std::size_t pages = test::readBytes(path).size() / disk.layout.pageSize;
    for (const RealIndexDefinition& real : disk.table.realIndexes) {
        Entries& entries = disk.entries.emplace_back();
        std::vector<Entries>& leaves = disk.leaves.emplace_back();
        std::uint32_t number = real.firstPage;
        IndexPage page = parseIndexPage(disk.layout, *pager.read(number), number);
        int levels = 1;
        for (; !page.leaf && std::size_t(levels) < pages; ++levels) {
            number = page.entries.empty() ? page.tail : page.entries.front().child;
            page = parseIndexPage(disk.layout, *pager.read(number), number);
        }
        disk.deepest = std::max(disk.deepest, levels);
        for (std::size_t seen = 0;; ++seen) {
            if (seen == pages) {
                disk.faults += "leaves of index at page " + std::to_string(real.firstPage) +
                               " link in a loop\n";
                break;
            }
            Entries& leaf = leaves.emplace_back();
            for (IndexEntry& entry : page.entries) {
                entries.push_back(entry.bytes);
                leaf.push_back(std::move(entry.bytes));
            }
            if (page.next == 0) break;
            number = page.next;
            page = parseIndexPage(disk.layout, *pager.read(number), number);
        }
    }
    return disk;
}

// What a real index must hold for the rows: each row's key and row pointer, sorted.
Entries modelEntries(const OnDisk& disk, const RealIndexDefinition& real,
                     const testing::TableRows& rows) {
    Entries entries;
    for (const auto& [id, row] : rows) {
        const std::vector<Value>& values = row;  // clang captures no structured binding
        const bool allNull =
            std::all_of(real.columns.begin(), real.columns.end(), [&](const auto& keyColumn) {
                for (std::size_t i = 0; i < disk.table.columns.size(); ++i) {
                    if (disk.table.columns[i].column.number == keyColumn.columnNumber) {
                        return std::holds_alternative<std::monostate>(values[i]);
                    }
                }
                return false;
            });
        if (allNull && (real.flags & kIndexIgnoresNulls)) continue;
        std::vector<std::uint8_t> entry = encodeIndexKey(disk.layout, disk.table, real, values, "");
        const auto [page, slot] = id;
        entry.insert(entry.end(),
                     {std::uint8_t(page >> 16), std::uint8_t(page >> 8), std::uint8_t(page), slot});
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct ModelCase {
    const char* name;
    const char* file;
    const char* table;
    std::uint32_t seed;
    int levels;  // of the deepest index at some commit
};

void PrintTo(const ModelCase& c, std::ostream* out) {
    *out << c.name;
}

class IndexUpkeepModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(IndexUpkeepModelTest, LeavesHoldTheModelsEntriesAfterEveryCommit) {
    const ModelCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(c.file));
    testing::FileRows expected = testing::readAllRows(path);
    testing::TableRows& model = expected[c.table];
    std::mt19937 random(c.seed);

    OpenOptions options;
    options.writable = true;
    options.commitInterval = std::chrono::hours(1);
    const auto database = Database::open(path, options);
    Table& table = database->table(c.table);
    std::vector<RowId> live = table.rowIds();
    const std::size_t keep = live.size() / 3;
    // The indexed columns a change may set (text and long integer), and the characters each
    // text takes.
    std::vector<std::pair<int, std::size_t>> columns;
    for (const Index& index : table.indexes()) {
        for (const IndexColumn& key : index.columns) {
            const Column& column = table.columns()[std::size_t(key.column)];
            const auto taken = [&](const auto& c) { return c.first == key.column; };
            if ((column.type == ColumnType::Text || column.type == ColumnType::Long) &&
                !column.autonumber && std::none_of(columns.begin(), columns.end(), taken)) {
                columns.emplace_back(
                    key.column, column.type == ColumnType::Text ? std::size_t(column.size) / 2 : 0);
            }
        }
    }
    ASSERT_FALSE(columns.empty());

    // A long run of one letter or none, then a few letters of two or of all: keys that share
    // long beginnings, often equal, of every length the column takes.
    const auto newValue = [&](std::size_t length) -> Value {
        if (length == 0) return std::int32_t(random() % 3 ? random() % 40 : random());
        const std::size_t longest = length > 8 ? length - 8 : 0;
        const std::size_t stems[] = {0, length / 2, longest, longest};
        // Dashes make long keys (each its place among the extra codes), so leaves hold few.
        const std::uint32_t stem = random() % 4;
        std::u16string value(stems[random() % 4], stem == 0 ? u'M' : u'Z');
        if (stem >= 2) {
            for (std::size_t i = 1; i < value.size(); i += 2) value[i] = u'-';
        }
        const bool few = random() % 3 != 0;
        const std::size_t letters =
            std::min<std::size_t>(1 + random() % (few ? 4 : 12), length - value.size());
        for (std::size_t i = 0; i < letters; ++i) {
            value.push_back(char16_t(u'A' + random() % (few ? 2 : 26)));
        }
        return value;
    };
    // A value next to `value` in key order: its last letter dropped, lowered or another added;
    // its entry then lands on the same leaf or the one before.
    const auto nearValue = [&](const Value& value, std::size_t length) -> Value {
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            return std::int32_t(*number + (random() % 2 ? 1 : -1));
        }
        std::u16string text = std::get<std::u16string>(value);
        const std::uint32_t how = random() % 3;
        if (how == 0 && text.size() > 1) {
            text.pop_back();
        } else if (how == 1 && text.back() > u'A' && text.back() <= u'Z') {
            --text.back();
        } else if (text.size() < length) {
            text.push_back(char16_t(u'A' + random() % 2));
        }
        return text;
    };
    // Sets one column of a row, the model with it unless a unique index refuses the value.
    const auto setTo = [&](RowId row, int position, Value value) {
        const ColumnChange update{position, value};
        try {
            table.updateRow(row, std::span(&update, 1));
            model.at({row.page, row.slot})[std::size_t(position)] = std::move(value);
        } catch (const Error& e) {
            ASSERT_NE(std::string(e.what()).find("unique index"), std::string::npos) << e.what();
        }
    };
    const auto remove = [&](RowId row) {
        table.deleteRow(row);
        model.erase({row.page, row.slot});
        live.erase(std::find(live.begin(), live.end(), row));
    };
    const auto change = [&] {
        const RowId row = live[random() % live.size()];
        const std::vector<Value>& values = model.at({row.page, row.slot});
        const std::uint32_t kind = random() % 100;
        if (kind < 3 && live.size() > keep) return remove(row);
        const auto [position, length] = columns[random() % columns.size()];
        Value value;
        if (kind < 15) {
            value = values[std::size_t(position)];  // what it holds
        } else if (kind < 25) {
            const RowId other = live[random() % live.size()];
            value = model.at({other.page, other.slot})[std::size_t(position)];
        } else if (kind < 45) {
            value = nearValue(values[std::size_t(position)], length);
        } else {
            value = newValue(length);
        }
        setTo(row, position, std::move(value));
    };
    int commits = 0, deepest = 0;
    OnDisk last;  // as the last commit left it
    const auto commitAndCompare = [&] {
        database->commit();
        ++commits;
        ASSERT_EQ(database->check(), std::vector<std::string>{}) << "commit " << commits;
        const OnDisk disk = readOnDisk(path, c.table);
        ASSERT_EQ(disk.faults, "") << "commit " << commits;
        deepest = std::max(deepest, disk.deepest);
        last = disk;
        for (std::size_t real = 0; real < disk.table.realIndexes.size(); ++real) {
            ASSERT_EQ(disk.entries[real], modelEntries(disk, disk.table.realIndexes[real], model))
                << "real index " << real << " after commit " << commits;
        }
    };

    // A value just before `value`: its last letter lowered, or dropped.
    const auto lowered = [](Value value) {
        if (auto* number = std::get_if<std::int32_t>(&value)) {
            --*number;
        } else if (auto& text = std::get<std::u16string>(value); text.back() > u'A') {
            --text.back();
        } else if (text.size() > 1) {
            text.pop_back();
        }
        return value;
    };
    // The live rows by their value of a column: near enough key order, text by its characters.
    const auto inKeyOrder = [&](int position) {
        std::vector<std::tuple<std::u16string, std::int32_t, RowId>> order;
        for (const RowId row : live) {
            const Value& value = model.at({row.page, row.slot})[std::size_t(position)];
            const auto* text = std::get_if<std::u16string>(&value);
            const auto* number = std::get_if<std::int32_t>(&value);
            order.emplace_back(text ? *text : u"", number ? *number : 0, row);
        }
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) <
                   std::tie(std::get<0>(b), std::get<1>(b));
        });
        std::vector<RowId> rows;
        for (const auto& entry : order) rows.push_back(std::get<2>(entry));
        return rows;
    };
    // Every key made of known codes first, the unique ones apart.
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (const auto& [position, length] : columns) {
            const ColumnChange update{
                position, length == 0 ? Value(std::int32_t(i)) : Value(longName(i, length - 4))};
            table.updateRow(live[i], std::span(&update, 1));
            model.at({live[i].page, live[i].slot})[std::size_t(position)] = update.value;
        }
    }
    ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    // Every key moved just past where it was, from the last back, in one group: each leaf's
    // last entry goes on to the next leaf, so leaves empty from the front while the next ones
    // split, and a node page left with one child may have a full neighbour.
    for (const auto& [position, length] : columns) {
        const std::vector<RowId> rows = inKeyOrder(position);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            Value value = model.at({row->page, row->slot})[std::size_t(position)];
            if (auto* number = std::get_if<std::int32_t>(&value)) {
                ++*number;
            } else if (auto& text = std::get<std::u16string>(value); text.size() < length) {
                text.push_back(u'A');
            }
            ASSERT_NO_FATAL_FAILURE(setTo(*row, position, value));
        }
    }
    ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    // Short groups, now and then read mid-group (which lays held pages out).
    for (int group = 0; group < 30; ++group) {
        const std::uint32_t changes = 1 + random() % 60;
        for (std::uint32_t i = 0; i < changes; ++i) {
            ASSERT_NO_FATAL_FAILURE(change());
            if (random() % 50 == 0) {
                ASSERT_EQ(database->check(), std::vector<std::string>{});
            }
        }
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }
    // A leaf's first entries go and all but one of the next leaf's, committed or not; then
    // that one moves into the middle of the first leaf: the next leaf is freed and the first
    // relinked in the change that edits it, its entries sharing a longer prefix than before.
    const auto rowOf = [](const std::vector<std::uint8_t>& entry) {
        const std::size_t at = entry.size() - 4;
        return RowId{
            std::uint32_t(entry[at]) << 16 | std::uint32_t(entry[at + 1]) << 8 | entry[at + 2],
            entry[at + 3]};
    };
    const auto moveAway = [&](RowId row, int position, std::size_t length) {
        if (random() % 8 == 0 && live.size() > keep) return remove(row);
        std::u16string far(length - 2, u'Z');
        far.push_back(char16_t(u'A' + random() % 26));
        far.push_back(char16_t(u'A' + random() % 26));
        setTo(row, position, far);
    };
    for (int round = 0; round < 100; ++round) {
        // A real index whose first column is text this test sets.
        std::vector<std::pair<std::size_t, std::pair<int, std::size_t>>> texts;
        for (std::size_t real = 0; real < last.table.realIndexes.size(); ++real) {
            for (const auto& column : columns) {
                if (column.second > 0 &&
                    last.table.columns[std::size_t(column.first)].column.number ==
                        last.table.realIndexes[real].columns[0].columnNumber) {
                    texts.emplace_back(real, column);
                }
            }
        }
        if (texts.empty()) break;
        const auto [real, column] = texts[random() % texts.size()];
        // Copies: a commit below reads the file again.
        const bool unique = last.table.realIndexes[real].flags & kIndexUnique;
        const std::vector<Entries> leaves = last.leaves[real];
        if (leaves.size() < 3) continue;
        const auto [position, length] = column;
        const std::size_t at = random() % (leaves.size() - 2);
        const Entries &first = leaves[at], &next = leaves[at + 1];
        if (first.size() < 3 || next.empty()) continue;
        const std::size_t gone = 1 + random() % (first.size() / 3);
        for (std::size_t i = 0; i < gone; ++i) moveAway(rowOf(first[i]), position, length);
        for (std::size_t i = 1; i < next.size(); ++i) moveAway(rowOf(next[i]), position, length);
        if (random() % 2) {
            ASSERT_NO_FATAL_FAILURE(commitAndCompare());
        }
        const RowId middle = rowOf(first[(gone + first.size()) / 2]);
        if (!model.contains({middle.page, middle.slot})) continue;
        Value value = model.at({middle.page, middle.slot})[std::size_t(position)];
        auto& text = std::get<std::u16string>(value);
        if (unique && text.size() < length) text.push_back(u'A');
        ASSERT_NO_FATAL_FAILURE(setTo(rowOf(next[0]), position, value));
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }
    // Runs of rows in key order moved away, front first or back first: leaves empty one after
    // another, their neighbours relinked, while those left lose their first or last entries.
    for (int sweep = 0; sweep < 8; ++sweep) {
        const auto [position, length] = columns[random() % columns.size()];
        std::vector<RowId> order = inKeyOrder(position);
        if (random() % 2) std::reverse(order.begin(), order.end());
        const std::size_t from = random() % (order.size() / 2 + 1), count = order.size() / 3;
        const std::vector<RowId> rows(order.begin() + std::ptrdiff_t(from),
                                      order.begin() + std::ptrdiff_t(from + count));
        // Half the sweeps gather the rows on a few keys of one long beginning: leaves of one
        // key each, whose entries share all of it.
        const bool gather = random() % 2 && length > 0;
        for (const RowId row : rows) {
            if (random() % 10 == 0 && live.size() > keep) {
                remove(row);
                continue;
            }
            std::u16string few(length / 2, u'M');
            few.push_back(char16_t(u'A' + random() % 3));
            const Value& value = model.at({row.page, row.slot})[std::size_t(position)];
            ASSERT_NO_FATAL_FAILURE(setTo(row, position,
                                          gather              ? Value(few)
                                          : random() % 3 == 0 ? newValue(length)
                                                              : nearValue(value, length)));
            if (random() % 8 == 0) {
                ASSERT_NO_FATAL_FAILURE(commitAndCompare());
            }
        }
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }
    // Leaves thinned (first entries gone, their prefix growing; some leaves left with one
    // entry), then every row left set to what it holds in key order, or to a value just
    // before it in reverse order: a leaf's lone entry goes, which frees its leaf and relinks
    // a neighbour, and comes back beside it. In one group, or committed in between.
    for (int round = 0; round < 24; ++round) {
        const auto [position, length] = columns[random() % columns.size()];
        for (const RowId row : inKeyOrder(position)) {
            const std::uint32_t kind = random() % 8;
            if (kind == 0 && live.size() > keep) {
                remove(row);
            } else if (kind < 5) {
                ASSERT_NO_FATAL_FAILURE(setTo(row, position, newValue(length)));
            }
        }
        if (round % 2) {
            ASSERT_NO_FATAL_FAILURE(commitAndCompare());
        }
        std::vector<RowId> rows = inKeyOrder(position);
        if (round % 4 >= 2) std::reverse(rows.begin(), rows.end());
        for (const RowId row : rows) {
            Value value = model.at({row.page, row.slot})[std::size_t(position)];
            if (round % 4 >= 2) value = lowered(value);
            ASSERT_NO_FATAL_FAILURE(setTo(row, position, value));
        }
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }
    // One long group.
    for (int i = 0; i < 1500; ++i) ASSERT_NO_FATAL_FAILURE(change());
    ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    // Every row set to what it holds, in storage order, in one group, twice.
    for (int round = 0; round < 2; ++round) {
        for (const RowId row : live) {
            for (const auto& [position, length] : columns) {
                const ColumnChange same{position,
                                        model.at({row.page, row.slot})[std::size_t(position)]};
                table.updateRow(row, std::span(&same, 1));
            }
        }
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }
    // Short groups again, on the leaves the long ones left.
    for (int group = 0; group < 10; ++group) {
        for (std::uint32_t i = 0, changes = 1 + random() % 60; i < changes; ++i) {
            ASSERT_NO_FATAL_FAILURE(change());
        }
        ASSERT_NO_FATAL_FAILURE(commitAndCompare());
    }

    EXPECT_GE(deepest, c.levels);
    EXPECT_EQ(testing::readAllRows(*database), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, IndexUpkeepModelTest,
    ::testing::Values(
        ModelCase{"Jet4Seed1", "indexed.mdb", "ypml", 1, 3},
        ModelCase{"Jet4Seed2", "indexed.mdb", "ypml", 2, 3},
        ModelCase{"Jet4Seed3", "indexed.mdb", "ypml", 3, 3},
        ModelCase{"Jet4LongIntegerKeysSeed4", "compIndexTestV2000.mdb", "Table1", 4, 2},
        ModelCase{"AceLongIntegerKeysSeed5", "compIndexTestV2010.accdb", "Table1", 5, 2},
        ModelCase{"AceLongIntegerKeysSeed6", "compIndexTestV2010.accdb", "Table1", 6, 2},
        ModelCase{"AceGeneralSeed7", "ace_sort_orders.accdb", "general", 7, 1},
        ModelCase{"AceUniqueGeneralSeed8", "ace_sort_orders.accdb", "unique_vek", 8, 1},
        ModelCase{"AceNamesSeed9", "indexed.accdb", "ypml", 9, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
