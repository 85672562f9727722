// Usage maps that can no longer grow in place become reference maps as a table and its
// indexes grow; afterwards every reader still reads every row through them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "format/layout.h"
#include "io/page_plan.h"
#include "page/data_page_editor.h"
#include "page/usage_map.h"
#include "temp_dir.h"
#include "test_files.h"
#include "written_file.h"

namespace jet {
namespace {

using testing::FileRows;
using testing::TempDir;

constexpr std::size_t kPage = 4096;

// Cuts each inline map on `page` of a Jet 4 file to the pages the file has, then fills the
// page, so that no map there can grow in place: as in a file whose map pages are full. Room
// is left for one map to be rewritten at the full size of a map.
void squeezeMaps(const std::string& path, std::uint32_t page) {
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    const std::uint32_t pages = std::uint32_t(bytes.size() / kPage);
    PageImage image(bytes.begin() + std::ptrdiff_t(page * kPage),
                    bytes.begin() + std::ptrdiff_t((page + 1) * kPage));
    DataPageEditor rows(kJet4Layout, image, page);
    for (int slot = 0; slot < rows.slotCount(); ++slot) {
        const auto stored = rows.row(slot);
        if (stored.size() < 5 || stored[0] != 0) continue;
        const std::uint32_t start = readU32(stored, 1, "a usage map");
        const std::size_t keep = 5 + (pages > start ? (pages - start + 7) / 8 : 1);
        if (keep >= stored.size()) continue;
        const std::vector<std::uint8_t> cut(stored.begin(), stored.begin() + std::ptrdiff_t(keep));
        ASSERT_TRUE(rows.replace(slot, cut, rows.flags(slot)));
    }
    constexpr std::size_t kSlack = 60;  // less than an inline map grows by
    ASSERT_GT(rows.freeSpace(), kSlack + 2);
    ASSERT_TRUE(rows.append(std::vector<std::uint8_t>(rows.freeSpace() - kSlack - 2, 0), 0));
    std::copy(image.begin(), image.end(), bytes.begin() + std::ptrdiff_t(page * kPage));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// How many maps on `page` are reference maps of the full size.
int referenceMaps(const std::string& path, std::uint32_t page) {
    const std::vector<std::uint8_t> bytes = test::readBytes(path);
    const PageImage image(bytes.begin() + std::ptrdiff_t(page * kPage),
                          bytes.begin() + std::ptrdiff_t((page + 1) * kPage));
    const DataPageView rows(kJet4Layout, image, page);
    int count = 0;
    for (int slot = 0; slot < rows.slotCount(); ++slot) {
        const auto row = rows.row(slot);
        count += row.size() == 69 && row[0] == 1;
    }
    return count;
}

std::u16string letters(std::size_t row, std::size_t length) {
    std::u16string out;
    for (const char digit : std::to_string(1000 + row)) out.push_back(char16_t(digit));
    while (out.size() < length) out.push_back(char16_t(u'a' + (row * 7 + out.size()) % 26));
    return out;
}

// Sets a column of every row of a table to a value of `length` letters.
void setEveryRow(Database& database, FileRows& expected, const std::string& tableName,
                 const std::string& column, std::size_t length) {
    Table& table = database.table(tableName);
    const int position = table.findColumn(column).value();
    std::size_t row = 0;
    for (const RowId id : table.rowIds()) {
        const ColumnChange change{position, letters(row++, length)};
        table.updateRow(id, std::span(&change, 1));
        expected[tableName][{id.page, id.slot}][std::size_t(position)] = change.value;
    }
}

// Every text column of every row at its full size: rows move to new pages, index pages split.
void growEveryRow(Database& database, FileRows& expected) {
    for (const auto& [column, length] :
         {std::pair{"name", 96}, {"vek", 50}, {"spec", 50}, {"unit", 10}}) {
        setEveryRow(database, expected, "ypml", column, std::size_t(length));
    }
}

struct MapCase {
    const char* name;
    const char* file;
    std::vector<std::uint32_t> mapPages;  // pages of the maps squeezed; each gets a reference map
    std::function<void(Database&, FileRows&)> edit;
};

const MapCase kCases[] = {
    // The table's owned-pages and free-space maps are promoted.
    {"TableMaps", "ypml.mdb", {25}, growEveryRow},
    // The global map, whose set bits mean free, promoted as new pages are taken.
    {"GlobalMap", "ypml.mdb", {1}, growEveryRow},
    // The index maps are promoted too, and the global map with them.
    {"IndexMaps", "indexed.mdb", {1, 25}, growEveryRow},
};

class UsageMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(UsageMapTest, PromotedMapsStillLeadEveryReaderToEveryRow) {
    const MapCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile(c.file));
    for (const std::uint32_t page : c.mapPages) squeezeMaps(path, page);
    ASSERT_EQ(testing::verifyWithEveryReader(path), "");
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        c.edit(*database, expected);
        database->commit();
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
    for (const std::uint32_t page : c.mapPages) EXPECT_GT(referenceMaps(path, page), 0) << page;
}

INSTANTIATE_TEST_SUITE_P(Grown, UsageMapTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A global map that covers only the first pages of the file grows in place as pages are taken:
// the pages of the file it did not cover read used, never free (each is some table's).
TEST(UsageMapGrowth, GlobalMapGrownMarksNoPageOfTheFileFree) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    {
        std::vector<std::uint8_t> bytes = test::readBytes(path);
        PageImage image(bytes.begin() + kPage, bytes.begin() + 2 * kPage);
        DataPageEditor rows(kJet4Layout, image, 1);
        const auto global = rows.row(0);
        ASSERT_EQ(readU32(global, 1, "the global map"), 0u);
        const std::vector<std::uint8_t> cut(global.begin(), global.begin() + 6);  // 8 pages
        ASSERT_TRUE(rows.replace(0, cut, rows.flags(0)));
        std::copy(image.begin(), image.end(), bytes.begin() + kPage);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FileRows expected = testing::readAllRows(path);
    {
        OpenOptions options;
        options.writable = true;
        const auto database = Database::open(path, options);
        growEveryRow(*database, expected);
        database->commit();
    }
    EXPECT_EQ(testing::readAllRows(path), expected);
    EXPECT_EQ(testing::verifyWithEveryReader(path), "");
}

bool marked(const PageImage& bitmap, std::uint32_t page) {
    const std::uint32_t bit = page % ((kPage - 4) * 8);
    return (bitmap[4 + bit / 8] >> (bit % 8)) & 1;
}

// Pages far out, as in a file of hundreds of megabytes: an inline map (the free-space map)
// becomes a reference map keeping what it marked, and a reference map (the owned-pages map)
// gains bitmap pages for parts of the file it had none for; the global map marks every new
// bitmap page used.
TEST(UsageMapPlan, MapsReachPagesFarOut) {
    constexpr std::uint32_t kPerBitmap = (kPage - 4) * 8;
    for (const RowPointer map : {RowPointer{25, 0}, RowPointer{25, 1}}) {
        TempDir dir;
        const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
        Pager pager(Storage::system(), Storage::system().open(path, OpenMode::Read), kPage);
        const std::vector<std::uint32_t> before = readUsageMap(pager, kJet4Layout, map);
        PagePlan plan(pager);
        markPage(kJet4Layout, plan, map, kPerBitmap + 7, true, false, "the map");
        markPage(kJet4Layout, plan, map, 2 * kPerBitmap + 9, true, false, "the map");

        const auto row = DataPageView(kJet4Layout, plan.read(map.page), map.page).row(map.slot);
        ASSERT_EQ(row.size(), 69u);
        ASSERT_EQ(row[0], 1);
        const auto pointer = [&](std::size_t i) { return readU32(row, 1 + 4 * i, "a map"); };
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(plan.read(pointer(i))[0], 0x05) << i;
        for (std::size_t i = 3; i < 17; ++i) EXPECT_EQ(pointer(i), 0u);
        std::vector<std::uint32_t> first;
        for (std::uint32_t page = 0; page < kPerBitmap; ++page) {
            if (marked(plan.read(pointer(0)), page)) first.push_back(page);
        }
        EXPECT_EQ(first, before);
        EXPECT_TRUE(marked(plan.read(pointer(1)), kPerBitmap + 7));
        EXPECT_TRUE(marked(plan.read(pointer(2)), 2 * kPerBitmap + 9));

        const auto global = DataPageView(kJet4Layout, plan.read(1), 1).row(0);
        ASSERT_EQ(global[0], 0);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint32_t bit = pointer(i) - readU32(global, 1, "the global map");
            EXPECT_FALSE((global[5 + bit / 8] >> (bit % 8)) & 1) << pointer(i) << " reads free";
        }
    }
}

}  // namespace
}  // namespace jet
