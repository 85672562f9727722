// The accurate mode against the hand-written gold lists: the share it gets right, with every
// miss printed so that a change in the data shows what it mends and what it breaks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "encoding/accurate_initials.h"

namespace {

struct GoldItem {
    std::string text;
    std::string code;
};

// Expects one text, a tab and its code on each line, and skips blank lines and those starting with
// #. Problems are reported as test failures while the reading goes on, so one run lists them all.
std::vector<GoldItem> readGold(const std::string& name) {
    std::ifstream in(std::string(SHOUPIN_ENCODING_TEST_DATA) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<GoldItem> items;
    std::set<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        GoldItem item{line.substr(0, tab), line.substr(tab + 1)};
        // A text listed twice would count twice in the share.
        EXPECT_TRUE(texts.insert(item.text).second) << "listed twice: " << item.text;
        items.push_back(item);
    }
    return items;
}

struct Score {
    std::size_t total = 0;
    std::size_t right = 0;
};

Score score(const std::vector<GoldItem>& items, const encoding::AccurateInitials& initials) {
    Score result;
    for (const GoldItem& item : items) {
        const std::string got = initials.ofUtf8(item.text);
        ++result.total;
        if (got == item.code) {
            ++result.right;
        } else {
            std::cout << "  miss: " << item.text << "  want " << item.code << "  got " << got
                      << '\n';
        }
    }
    return result;
}

TEST(AccurateGold, AtLeast97PercentOfTheGoldListsRight) {
    const auto plain = readGold("gold_initials.tsv");
    const auto names = readGold("gold_surnames.tsv");
    // Stops the test if the lists have shrunk, which also keeps the division below from a zero
    // total.
    ASSERT_GE(plain.size() + names.size(), 1000u);
    const Score a = score(plain, encoding::AccurateInitials());
    const Score b = score(names, encoding::AccurateInitials({.surname = true, .userWords = {}}));
    // Pools both lists, so each text weighs the same and the longer list counts for more. With 960
    // of 1000 and 100 of 100 right the result is 1060 / 1100 = 0.964, a failure, although the two
    // shares average 0.98.
    const double accuracy =
        static_cast<double>(a.right + b.right) / static_cast<double>(a.total + b.total);
    std::cout << "gold: " << a.right << "/" << a.total << " texts, " << b.right << "/" << b.total
              << " names in surname mode, " << accuracy * 100 << "%\n";
    EXPECT_GE(accuracy, 0.97);
}

}  // namespace
