// Index upkeep against a plain model, in a seeded random order: keys of long shared
// beginnings and many duplicates, longer and shorter, values set to what they hold, deletes,
// and refused changes, in short commit groups, one long one and a refill of every row. After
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
using Entries = std::vector<std::vector<std::uint8_t>>;

// A table's definition and every real index's leaf entries, in leaf order, read from the
// file's bytes on disk by a pager of its own.
struct OnDisk {
    FormatLayout layout;
    TableDefinition table;
    std::vector<Entries> leaves;  // by real index
    std::string faults;
    int deepest = 0;  // levels of the deepest index, a lone leaf counting as one
};

OnDisk readOnDisk(const std::string& path, const std::string& tableName) {
    auto opened = Storage::system().open(path, OpenMode::Read);
    PageImage start(4096);
    opened->readAt(0, start);
    OnDisk disk{detectFormat(start), {}, {}, {}};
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
        Entries& entries = disk.leaves.emplace_back();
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
            for (IndexEntry& entry : page.entries) entries.push_back(std::move(entry.bytes));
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
    for (const auto& [id, values] : rows) {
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

// A text of its own for `row`, of `length` characters, whose key takes about two bytes a
// character.
std::u16string longName(std::size_t row, std::size_t length) {
    std::u16string out;
    for (const char digit : std::to_string(1000 + row)) out.push_back(char16_t(digit));
    while (out.size() < length) {
        out.push_back(out.size() % 2 ? u'-' : char16_t(u'A' + (row * 7 + out.size()) % 26));
    }
    return out;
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
    const auto change = [&] {
        const std::size_t pick = random() % live.size();
        const RowId row = live[pick];
        std::vector<Value>& values = model.at({row.page, row.slot});
        const std::uint32_t kind = random() % 100;
        if (kind < 3 && live.size() > keep) {
            table.deleteRow(row);
            model.erase({row.page, row.slot});
            live.erase(live.begin() + std::ptrdiff_t(pick));
            return;
        }
        const auto [position, length] = columns[random() % columns.size()];
        Value value;
        if (kind < 15) {
            value = values[std::size_t(position)];  // what it holds
        } else if (kind < 25) {
            const RowId other = live[random() % live.size()];
            value = model.at({other.page, other.slot})[std::size_t(position)];
        } else {
            value = newValue(length);
        }
        const ColumnChange update{position, value};
        try {
            table.updateRow(row, std::span(&update, 1));
            values[std::size_t(position)] = std::move(value);
        } catch (const Error& e) {
            ASSERT_NE(std::string(e.what()).find("unique index"), std::string::npos) << e.what();
        }
    };
    int commits = 0, deepest = 0;
    const auto commitAndCompare = [&] {
        database->commit();
        ++commits;
        ASSERT_EQ(database->check(), std::vector<std::string>{}) << "commit " << commits;
        const OnDisk disk = readOnDisk(path, c.table);
        ASSERT_EQ(disk.faults, "") << "commit " << commits;
        deepest = std::max(deepest, disk.deepest);
        for (std::size_t real = 0; real < disk.table.realIndexes.size(); ++real) {
            ASSERT_EQ(disk.leaves[real], modelEntries(disk, disk.table.realIndexes[real], model))
                << "real index " << real << " after commit " << commits;
        }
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
    // Runs of rows in key order moved away, front first or back first: leaves empty one after
    // another, their neighbours relinked, while those left lose their first or last entries.
    for (int sweep = 0; sweep < 8; ++sweep) {
        const auto [position, length] = columns[random() % columns.size()];
        // Near enough key order: text by its characters.
        std::vector<std::tuple<std::u16string, std::int32_t, std::size_t>> order;
        for (std::size_t i = 0; i < live.size(); ++i) {
            const Value& value = model.at({live[i].page, live[i].slot})[std::size_t(position)];
            const auto* text = std::get_if<std::u16string>(&value);
            const auto* number = std::get_if<std::int32_t>(&value);
            order.emplace_back(text ? *text : u"", number ? *number : 0, i);
        }
        std::sort(order.begin(), order.end());
        if (random() % 2) std::reverse(order.begin(), order.end());
        const std::size_t from = random() % (order.size() / 2), count = order.size() / 3;
        std::vector<RowId> rows;
        for (std::size_t i = from; i < from + count; ++i)
            rows.push_back(live[std::get<2>(order[i])]);
        // Half the sweeps gather the rows on a few keys of one long beginning: leaves of one
        // key each, whose entries share all of it.
        const bool gather = random() % 2 && length > 0;
        for (const RowId row : rows) {
            std::u16string few(length / 2, u'M');
            few.push_back(char16_t(u'A' + random() % 3));
            const ColumnChange update{position, gather ? Value(few) : newValue(length)};
            try {
                table.updateRow(row, std::span(&update, 1));
                model.at({row.page, row.slot})[std::size_t(position)] = update.value;
            } catch (const Error& e) {
                ASSERT_NE(std::string(e.what()).find("unique index"), std::string::npos)
                    << e.what();
            }
            if (random() % 8 == 0) {
                ASSERT_NO_FATAL_FAILURE(commitAndCompare());
            }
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

INSTANTIATE_TEST_SUITE_P(Seeds, IndexUpkeepModelTest,
                         ::testing::Values(ModelCase{"Jet4Seed1", "indexed.mdb", "ypml", 1, 3},
                                           ModelCase{"Jet4Seed2", "indexed.mdb", "ypml", 2, 3},
                                           ModelCase{"Jet4Seed3", "indexed.mdb", "ypml", 3, 3},
                                           ModelCase{"Jet4LongIntegerKeysSeed4",
                                                     "compIndexTestV2000.mdb", "Table1", 4, 2},
                                           ModelCase{"AceLongIntegerKeysSeed5",
                                                     "compIndexTestV2010.accdb", "Table1", 5, 2},
                                           ModelCase{"AceLongIntegerKeysSeed6",
                                                     "compIndexTestV2010.accdb", "Table1", 6, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
