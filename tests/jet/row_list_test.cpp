// The compact row list gives back exactly the rows put in, in their order, also after rows are
// taken out of it: checked against a plain vector of the same rows.
#include <gtest/gtest.h>

#include <vector>

#include "jet/database.h"

namespace jet {
namespace {

void expectSame(const RowList& list, const std::vector<RowId>& rows) {
    ASSERT_EQ(list.size(), rows.size());
    EXPECT_EQ(list.empty(), rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(list[i], rows[i]) << "row " << i;
    }
    EXPECT_EQ(std::vector<RowId>(list.begin(), list.end()), rows);
}

TEST(RowList, HoldsAndErasesRowsAsAVectorWould) {
    struct Case {
        const char* name;
        std::vector<RowId> rows;
        std::vector<std::size_t> erased;  // positions, one after the other
    };
    const std::vector<Case> cases = {
        {"storage order with deleted slots",
         {{5, 0}, {5, 1}, {5, 2}, {5, 4}, {5, 5}, {7, 0}, {7, 1}, {7, 2}, {7, 3}},
         {1, 0, 5, 2, 2, 0, 2, 1, 0}},
        {"the last slot of a page, then the first of the next",
         {{9, 254}, {9, 255}, {10, 0}, {10, 1}},
         {1, 1, 0, 0}},
        {"sorted order", {{7, 3}, {5, 1}, {7, 2}, {5, 2}, {5, 3}}, {3, 0, 2}},
        {"the same slot twice", {{4, 1}, {4, 1}, {4, 2}}, {1}},
        {"the highest page", {{0xFFFFFF, 0}, {0xFFFFFF, 1}, {0xFFFFFF, 255}}, {0}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowList list(c.rows);
        std::vector<RowId> rows = c.rows;
        expectSame(list, rows);
        for (const std::size_t position : c.erased) {
            SCOPED_TRACE("erasing " + std::to_string(position));
            list.erase(position);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(position));
            expectSame(list, rows);
        }
    }
}

TEST(RowList, RefusesPagesBeyondTheLargestFile) {
    RowList list;
    EXPECT_THROW(list.append({0x1000000, 0}), Error);
    EXPECT_THROW(static_cast<void>(list[0]), Error);
}

}  // namespace
}  // namespace jet
