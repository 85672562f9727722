// The bookkeeping of freed pages: offered from the change after the one that freed them, lowest
// first, and given back when the change that took one is dropped.
#include <gtest/gtest.h>

#include <set>

#include "page/freed_pages.h"

namespace jet {
namespace {

TEST(FreedPages, OfferedOnceStagedAndGivenBackByADroppedChange) {
    FreedPages freed;
    const auto any = [](std::uint32_t) { return true; };
    freed.beginPlan();
    freed.freeing(30);
    freed.freeing(20);
    EXPECT_EQ(freed.take(any), std::nullopt) << "freed by the change being planned";
    freed.planStaged();

    freed.beginPlan();
    EXPECT_EQ(freed.take(any), 20u);
    freed.freeing(40);
    // The change is dropped: page 20 is free again, and 40 was never freed.
    freed.beginPlan();
    EXPECT_EQ(freed.take(any), 20u);
    EXPECT_EQ(freed.take(any), 30u);
    EXPECT_EQ(freed.take(any), std::nullopt);
    freed.planStaged();

    freed.beginPlan();
    freed.freeing(50);
    freed.freeing(60);
    freed.planStaged();
    freed.beginPlan();
    std::set<std::uint32_t> asked;
    const auto taken = [&](std::uint32_t page) {
        asked.insert(page);
        return page != 50;  // another program took it meanwhile
    };
    EXPECT_EQ(freed.take(taken), 60u);
    freed.planStaged();
    freed.beginPlan();
    EXPECT_EQ(freed.take(taken), std::nullopt);
    EXPECT_EQ(asked, (std::set<std::uint32_t>{50, 60})) << "a page found taken is not asked again";
}

}  // namespace
}  // namespace jet
