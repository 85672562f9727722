// The set of row slots the check marks live rows and index entries in: looked up page after
// page, in any order, each page's room as it was given.
#include <gtest/gtest.h>

#include "check/slot_set.h"

namespace jet {
namespace {

struct Step {
    enum Kind { Reserve, Insert, Contains } kind;
    std::uint32_t page;
    int slot;       // the slot count for Reserve
    bool expected;  // what Insert or Contains gives
};

struct SlotSetCase {
    const char* name;
    std::vector<Step> steps;
};

const SlotSetCase kCases[] = {
    {"SlotsOfOnePage",
     {{Step::Reserve, 5, 3, true},
      {Step::Insert, 5, 0, true},
      {Step::Insert, 5, 0, false},
      {Step::Contains, 5, 0, true},
      {Step::Contains, 5, 1, false},
      {Step::Insert, 5, 2, true},
      {Step::Insert, 5, 3, false},
      {Step::Contains, 5, -1, false}}},
    {"PagesInTurn",
     {{Step::Reserve, 5, 2, true},
      {Step::Reserve, 9, 70, true},
      {Step::Insert, 9, 69, true},
      {Step::Contains, 5, 1, false},
      {Step::Insert, 5, 1, true},
      {Step::Contains, 9, 69, true},
      {Step::Contains, 9, 70, false},
      {Step::Contains, 5, 1, true},
      {Step::Insert, 9, 2, true},
      {Step::Contains, 5, 2, false}}},
    {"APageLookedUpBeforeItHasRoom",
     {{Step::Reserve, 5, 2, true},
      {Step::Insert, 7, 0, false},
      {Step::Contains, 7, 0, false},
      {Step::Reserve, 7, 4, true},
      {Step::Insert, 7, 0, true},
      {Step::Contains, 7, 0, true},
      {Step::Contains, 5, 0, false}}},
    {"RoomGivenAgainKeepsItsSlots",
     {{Step::Reserve, 5, 2, true},
      {Step::Insert, 5, 1, true},
      {Step::Reserve, 5, 8, true},
      {Step::Contains, 5, 1, true},
      {Step::Insert, 5, 2, false}}},
};

class SlotSetTest : public ::testing::TestWithParam<SlotSetCase> {};

TEST_P(SlotSetTest, HoldsWhatWasInserted) {
    SlotSet set;
    std::size_t inserted = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Reserve:
                set.reserve(step.page, step.slot);
                break;
            case Step::Insert:
                EXPECT_EQ(set.insert(step.page, step.slot), step.expected)
                    << "insert " << step.page << " " << step.slot;
                inserted += step.expected ? 1 : 0;
                break;
            case Step::Contains:
                EXPECT_EQ(set.contains(step.page, step.slot), step.expected)
                    << "contains " << step.page << " " << step.slot;
                break;
        }
    }
    EXPECT_EQ(set.size(), inserted);
    // A set with the same room holds none of the slots, whatever the first was looked up last.
    const SlotSet empty = set.emptyLike();
    for (const Step& step : GetParam().steps) EXPECT_FALSE(empty.contains(step.page, step.slot));
}

INSTANTIATE_TEST_SUITE_P(Lookups, SlotSetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
