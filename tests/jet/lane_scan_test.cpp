// A scan in lanes ends where a scan ends: at a damaged row or page, or at the visitor's own
// failure, the rows before it handed over and their batches done, none after, and the same
// failure thrown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lane_record.h"
#include "table/table_impl.h"
#include "test_files.h"

namespace jet {
namespace {

using test::dataFile;

constexpr std::size_t kPage = 4096;
constexpr std::size_t kSlotTable = 14;  // a Jet 4 data page's first row offset

void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The rows a scan visits before it fails, and its message; "" when it does not.
struct Ending {
    std::vector<std::vector<Value>> rows;
    std::string message;
};

Ending scanned(Table& table, const std::optional<std::int32_t>& failAtFirst) {
    Ending ending;
    try {
        table.scan([&](RowId, std::vector<Value>& values) {
            if (failAtFirst && std::get<std::int32_t>(values[0]) == *failAtFirst) {
                throw Error("the visitor's row");
            }
            ending.rows.push_back(values);
        });
    } catch (const Error& e) {
        ending.message = e.what();
    }
    return ending;
}

// A scan in lanes, cut and dealt every way, hands over the rows a scan visits before it fails,
// and fails alike.
void expectEndsAsAScan(TableImpl& table, const std::optional<std::int32_t>& failAtFirst,
                       const std::string& name) {
    const Ending expected = scanned(table, failAtFirst);
    ASSERT_NE(expected.message, "") << name;
    ASSERT_FALSE(expected.rows.empty() && !failAtFirst) << name;
    for (const std::size_t lanes : {1, 2, 3}) {
        for (const std::size_t pages : {1, 2}) {
            test::LaneRecord record(lanes);
            record.failAtFirst = failAtFirst;
            try {
                table.scanInLanes(lanes, pages, record.visitor());
                ADD_FAILURE() << name << ": scanned";
            } catch (const Error& e) {
                EXPECT_EQ(e.what(), expected.message) << name;
            }
            EXPECT_TRUE(record.done == expected.rows)
                << name << ", " << lanes << " lanes, " << pages
                << " pages a batch: " << record.done.size() << " rows done, not "
                << expected.rows.size();
        }
    }
}

struct EndingCase {
    const char* name;
    // Damages ypml.mdb, given the start of its second data page and of a row on it.
    std::function<void(std::vector<std::uint8_t>&, std::size_t page, std::size_t row)> damage;
    std::optional<std::int32_t> failAtFirst = {};  // the visitor fails at the row of this id
};

TEST(LaneScan, EndsWhereAScanEnds) {
    std::uint32_t page = 0;
    {
        const auto database = Database::open(dataFile("ypml.mdb"), {});
        std::vector<std::uint32_t> pages;
        for (const RowId row : database->table("ypml").rowIds()) {
            if (pages.empty() || pages.back() != row.page) pages.push_back(row.page);
        }
        ASSERT_GE(pages.size(), 3u);  // batches before the damaged page and after it
        page = pages[1];
    }
    const auto none = [](auto&, std::size_t, std::size_t) {};
    const std::vector<EndingCase> cases = {
        {"a row too short for its column count",
         [](auto& b, std::size_t, std::size_t row) { putU16(b, row, 0xFFFF); }},
        {"a row outside its page",
         [](auto& b, std::size_t at, std::size_t) { putU16(b, at + kSlotTable + 6, 0x1FFF); }},
        {"a data page of unknown type", [](auto& b, std::size_t at, std::size_t) { b[at] = 0x37; }},
        {"the visitor's failure", none, 120},
        {"the visitor's failure at the first row", none, 1},
    };
    for (const EndingCase& c : cases) {
        std::vector<std::uint8_t> bytes = test::readBytes(dataFile("ypml.mdb"));
        const std::size_t at = page * kPage;
        const std::size_t row =
            at + ((bytes[at + kSlotTable + 6] | bytes[at + kSlotTable + 7] << 8) & 0x1FFF);
        c.damage(bytes, at, row);
        const std::string path = test::writeScratch("lanes.mdb", bytes);
        const auto database = Database::open(path, {});
        auto& table = dynamic_cast<TableImpl&>(database->table("ypml"));
        expectEndsAsAScan(table, c.failAtFirst, c.name);
    }
}

// Its pointer made to lead past the end of the file, the second of the moved rows of the
// table's first data page (page 27, slot 2): the lanes stop at it, amid the page.
TEST(LaneScan, EndsAtAMovedRowThatLeadsNowhere) {
    std::vector<std::uint8_t> bytes = test::readBytes(dataFile("overflowTestV2000.mdb"));
    const std::size_t at = 27 * kPage;
    const std::uint16_t entry = bytes[at + kSlotTable + 4] | bytes[at + kSlotTable + 5] << 8;
    ASSERT_EQ(entry & 0xC000, 0x4000);  // moved
    const std::size_t row = at + (entry & 0x1FFF);
    bytes[row + 1] = bytes[row + 2] = bytes[row + 3] = 0x7F;
    const std::string path = test::writeScratch("lanes_moved.mdb", bytes);
    const auto database = Database::open(path, {});
    auto& table = dynamic_cast<TableImpl&>(database->table("Table1"));
    expectEndsAsAScan(table, {}, "a moved row leading nowhere");
}

// A failure of handing a batch over ends the scan there: no batch after it is done.
TEST(LaneScan, EndsAtTheVisitorsFailureToFinishABatch) {
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    auto& table = dynamic_cast<TableImpl&>(database->table("ypml"));
    for (const std::size_t lanes : {1, 2, 3}) {
        test::LaneRecord record(lanes);
        record.failAtBatch = 3;
        try {
            table.scanInLanes(lanes, 1, record.visitor());
            ADD_FAILURE() << "scanned";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "the visitor's batch");
        }
        EXPECT_EQ(record.batchesDone, 3u) << lanes << " lanes";
        EXPECT_FALSE(record.done.empty()) << lanes << " lanes";
    }
}

}  // namespace
}  // namespace jet
