// The choice among the pages a writer noted room on: the tightest that holds a row as the page
// says now, notes that went stale corrected on the way, a passed-over page kept for later.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "write/pages_with_room.h"

namespace jet {
namespace {

struct PlacementChoice {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::size_t>> noted;  // page, room, in this order
    std::map<std::uint32_t, std::size_t> now;                  // rooms that changed since
    std::optional<std::uint32_t> passedOver;
    std::size_t bytes;
    std::optional<std::uint32_t> chosen;
};

const PlacementChoice kChoices[] = {
    {"TheTightestThatHolds", {{1, 300}, {2, 90}, {3, 120}, {4, 60}}, {}, {}, 80, 2},
    {"ExactlyEnough", {{1, 300}, {2, 80}}, {}, {}, 80, 2},
    {"NoneHolds", {{1, 70}, {2, 79}}, {}, {}, 80, std::nullopt},
    {"ANoteGoneStaleIsPassed", {{1, 300}, {2, 90}, {3, 120}}, {{2, 40}}, {}, 80, 3},
    {"AStaleNoteThatStillHoldsIsTaken", {{1, 300}, {2, 90}, {3, 120}}, {{2, 85}}, {}, 80, 2},
    {"ThePageRowsLeaveIsPassedOver", {{1, 300}, {2, 90}}, {}, 2, 80, 1},
    {"NotedAgainReplacesTheOldNote", {{1, 300}, {2, 90}, {2, 500}, {1, 85}}, {}, {}, 80, 1},
    {"ANoteOfNoRoomForgetsThePage", {{1, 300}, {2, 90}, {2, 0}}, {{2, 90}}, {}, 80, 1},
    // Past the pages it asks, the roomiest is still tried: stale notes hide no roomy page.
    {"ManyStaleNotesHideNotTheRoomiest",
     {{10, 100},
      {11, 101},
      {12, 102},
      {13, 103},
      {14, 104},
      {15, 105},
      {16, 106},
      {17, 107},
      {18, 108},
      {19, 109},
      {20, 3000}},
     {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 5}, {16, 5}, {17, 5}, {18, 5}, {19, 5}},
     {},
     80,
     20},
};

class PagesWithRoomTest : public ::testing::TestWithParam<PlacementChoice> {};

TEST_P(PagesWithRoomTest, ChoosesTheTightestPageThatHoldsTheRowNow) {
    const PlacementChoice& c = GetParam();
    PagesWithRoom pages;
    std::map<std::uint32_t, std::size_t> rooms;
    for (const auto& [page, room] : c.noted) {
        pages.note(page, room);
        rooms[page] = room;
    }
    for (const auto& [page, room] : c.now) rooms[page] = room;
    const auto room = [&](std::uint32_t page) -> std::optional<std::size_t> {
        if (page == c.passedOver) return std::nullopt;
        return rooms.at(page);
    };
    EXPECT_EQ(pages.tightest(c.bytes, room), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Choices, PagesWithRoomTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// The tightest are let go first once many pages are noted: the roomy ones stay to be filled.
TEST(PagesWithRoom, ManyPagesNotedKeepTheRoomiest) {
    PagesWithRoom pages;
    for (std::uint32_t page = 1; page <= 1000; ++page) pages.note(page, page);
    const auto room = [](std::uint32_t page) -> std::optional<std::size_t> { return page; };
    EXPECT_NE(pages.tightest(1, room).value_or(1), 1u);
    EXPECT_EQ(pages.tightest(990, room), 990u);
}

}  // namespace
}  // namespace jet
