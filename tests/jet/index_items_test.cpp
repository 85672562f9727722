// A page's items edited one at a time, near either end and in the middle, read back against
// a plain list of what they should be, and copied as a page's next version is.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "index/index_items.h"

namespace jet {
namespace {

struct Item {
    std::vector<std::uint8_t> last;
    std::uint32_t child = 0;
};

// Item n: n % 7 + 5 bytes (a key and its row pointer) and child page 1000 + n.
Item itemFor(std::uint32_t n) {
    Item item;
    for (std::uint32_t i = 0; i < n % 7 + 5; ++i) item.last.push_back(std::uint8_t(n + i));
    item.child = 1000 + n;
    return item;
}

void expectSame(const IndexItems& items, const std::vector<Item>& expected,
                const std::string& when) {
    ASSERT_EQ(items.size(), expected.size()) << when;
    std::size_t before = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Bytes last = items.last(i);
        EXPECT_EQ(std::vector<std::uint8_t>(last.begin(), last.end()), expected[i].last)
            << when << ", item " << i;
        EXPECT_EQ(items.child(i), expected[i].child) << when << ", item " << i;
        EXPECT_EQ(items.withChild(i).size(), expected[i].last.size() + IndexItems::kChildSize);
        const std::size_t n = expected[i].last.size();
        const RowPointer row = items.row(i);
        EXPECT_EQ(row.page, std::uint32_t(expected[i].last[n - 4]) << 16 |
                                std::uint32_t(expected[i].last[n - 3]) << 8 |
                                expected[i].last[n - 2]);
        EXPECT_EQ(row.slot, expected[i].last[n - 1]);
        EXPECT_EQ(items.bytesBefore(i), before) << when << ", item " << i;
        before += n + IndexItems::kChildSize;
    }
    EXPECT_EQ(items.bytesBefore(expected.size()), before) << when;
}

// One edit: erase the item at `at`, or insert item `inserted` there; `at` counts from the end
// when `fromEnd`.
struct Edit {
    bool erase = false;
    std::size_t at = 0;
    bool fromEnd = false;
    std::uint32_t inserted = 0;
};
Edit eraseAt(std::size_t at) {
    return {true, at, false, 0};
}
Edit eraseFromEnd(std::size_t at) {
    return {true, at, true, 0};
}
Edit insertAt(std::size_t at, std::uint32_t item) {
    return {false, at, false, item};
}
Edit insertFromEnd(std::size_t at, std::uint32_t item) {
    return {false, at, true, item};
}

struct Case {
    std::string name;
    std::uint32_t items = 0;  // items 0, 1, ... to begin with
    std::vector<Edit> edits;
    int repeat = 1;  // the edits, so many times over
};
void PrintTo(const Case& test, std::ostream* out) {
    *out << test.name;
}

const Case kCases[] = {
    {"FirstErasedOneAfterAnother", 40, {eraseAt(0)}, 39},
    {"LastErasedOneAfterAnother", 40, {eraseFromEnd(1)}, 39},
    {"EveryItemErasedToNone", 12, {eraseAt(0)}, 12},
    {"ErasedNearTheFrontThenInsertedThere", 30, {eraseAt(3), insertAt(2, 500), eraseAt(1)}, 9},
    {"FirstErasedThenNewFirstItems", 20, {eraseAt(0), eraseAt(0), insertAt(0, 600)}, 8},
    {"ErasedAndInsertedInTheMiddle", 30, {eraseAt(15), insertAt(14, 700), eraseAt(10)}, 9},
    {"InsertedAtBothEnds", 4, {insertAt(0, 800), insertFromEnd(0, 801), insertAt(1, 802)}, 10},
    {"FrontRoomLeftThenInsertsBehindIt",
     30,
     {eraseAt(0), eraseAt(0), eraseAt(0), insertAt(5, 900), insertAt(1, 901), insertAt(0, 902),
      insertAt(0, 903)},
     3},
    {"InsertedIntoAnEmptiedList", 3, {eraseAt(0), eraseAt(0), eraseAt(0), insertAt(0, 950)}, 1},
    {"ErasedJustBeforeTheMiddle", 21, {eraseAt(9), eraseFromEnd(10), insertAt(9, 960)}, 6},
    // Room made before the first item, used up, and made again.
    {"InsertedNearTheFrontTimeAfterTime", 40, {insertAt(3, 970), insertAt(0, 971)}, 30},
    {"InsertedJustBeforeTheMiddleTimeAfterTime", 40, {insertFromEnd(22, 980)}, 40},
};

class IndexItemsTest : public ::testing::TestWithParam<Case> {};

TEST_P(IndexItemsTest, EditsReadBackAsAPlainListAndCopyWhole) {
    const Case& test = GetParam();
    IndexItems items;
    std::vector<Item> expected;
    for (std::uint32_t n = 0; n < test.items; ++n) {
        const Item item = itemFor(n);
        items.append(item.last, item.child);
        expected.push_back(item);
    }
    expectSame(items, expected, "built");
    std::uint32_t step = 0;
    for (int round = 0; round < test.repeat; ++round) {
        for (const Edit& edit : test.edits) {
            const std::string when = "edit " + std::to_string(step++);
            if (edit.erase) {
                ASSERT_FALSE(expected.empty()) << when;
                const std::size_t at = edit.fromEnd ? expected.size() - edit.at : edit.at;
                items.erase(at);
                expected.erase(expected.begin() + std::ptrdiff_t(at));
            } else {
                const std::size_t at = edit.fromEnd ? expected.size() - edit.at : edit.at;
                const Item item = itemFor(edit.inserted + step);
                items.insert(at, item.last, item.child);
                expected.insert(expected.begin() + std::ptrdiff_t(at), item);
            }
            expectSame(items, expected, when);
        }
    }
    IndexItems copy;
    copy.assign(items, 1, 16);
    expectSame(copy, expected, "copied");
    const IndexItems copied = items;
    expectSame(copied, expected, "copy-constructed");
    const std::size_t half = expected.size() / 2;
    expectSame(items.slice(0, half),
               std::vector<Item>(expected.begin(), expected.begin() + std::ptrdiff_t(half)),
               "first half");
    expectSame(items.slice(half, expected.size()),
               std::vector<Item>(expected.begin() + std::ptrdiff_t(half), expected.end()),
               "second half");
    if (!expected.empty()) {
        // An item replaced by one of its own bytes, as a node's last entry is renamed.
        items.setLast(0, items.last(expected.size() - 1));
        expected.front().last = expected.back().last;
        items.setChild(0, 42);
        expected.front().child = 42;
        expectSame(items, expected, "first replaced by the last");
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, IndexItemsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Keys of every length up to past two words, differing at one place or two, or one a prefix of
// the other, order as bytes do.
TEST(KeyOrder, KeysOrderAsTheirBytesDo) {
    for (std::size_t length = 0; length <= 18; ++length) {
        std::vector<std::uint8_t> key(length);
        for (std::size_t i = 0; i < length; ++i) key[i] = std::uint8_t(0x41 + i * 37);
        std::vector<std::vector<std::uint8_t>> others{key};
        for (std::size_t at = 0; at < length; ++at) {
            for (const int step : {-1, 1, -0x80, 0x7F}) {
                std::vector<std::uint8_t> other = key;
                other[at] = std::uint8_t(other[at] + step);
                others.push_back(other);
                // A later place differing the other way, in the same word or the next.
                for (const std::size_t later : {at + 1, at + 7}) {
                    if (later >= length) continue;
                    other[later] = std::uint8_t(other[later] - step);
                    others.push_back(other);
                }
            }
        }
        if (length > 0) others.emplace_back(key.begin(), key.end() - 1);
        std::vector<std::uint8_t> longer = key;
        longer.push_back(0x00);
        others.push_back(longer);
        for (const auto& other : others) {
            const bool before =
                std::lexicographical_compare(key.begin(), key.end(), other.begin(), other.end());
            const bool after =
                std::lexicographical_compare(other.begin(), other.end(), key.begin(), key.end());
            EXPECT_EQ(keyBefore(key, other), before) << "length " << length;
            EXPECT_EQ(keyBefore(other, key), after) << "length " << length;
            EXPECT_EQ(sameKey(key, other), !before && !after) << "length " << length;
        }
    }
}

}  // namespace
}  // namespace jet
