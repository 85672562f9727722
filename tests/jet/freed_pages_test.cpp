// The bookkeeping of freed pages: offered only once saved, lowest first, and given back when
// the change that took one is dropped.
#include <gtest/gtest.h>

#include <set>

#include "page/freed_pages.h"

namespace jet {
namespace {

TEST(FreedPages, OfferedOnceSavedAndGivenBackByADroppedChange) {
    FreedPages freed;
    const auto any = [](std::uint32_t) { return true; };
    freed.beginPlan(0);
    freed.freeing(30);
    freed.freeing(20);
    freed.planStaged(1);
    freed.beginPlan(0);
    EXPECT_EQ(freed.take(any), std::nullopt) << "freed by a change not yet saved";

    freed.beginPlan(1);
    EXPECT_EQ(freed.take(any), 20u);
    freed.freeing(40);
    // The change is dropped: page 20 is free again, and 40 was never freed.
    freed.beginPlan(1);
    EXPECT_EQ(freed.take(any), 20u);
    EXPECT_EQ(freed.take(any), 30u);
    EXPECT_EQ(freed.take(any), std::nullopt);
    freed.planStaged(2);

    freed.beginPlan(2);
    freed.freeing(50);
    freed.freeing(60);
    freed.planStaged(3);
    freed.beginPlan(3);
    std::set<std::uint32_t> asked;
    const auto taken = [&](std::uint32_t page) {
        asked.insert(page);
        return page != 50;  // another program took it meanwhile
    };
    EXPECT_EQ(freed.take(taken), 60u);
    freed.planStaged(4);
    freed.beginPlan(4);
    EXPECT_EQ(freed.take(taken), std::nullopt);
    EXPECT_EQ(asked, (std::set<std::uint32_t>{50, 60})) << "a page found taken is not asked again";
}

}  // namespace
}  // namespace jet
