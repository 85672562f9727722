// The Chinese files that may not be copied into the repository: read from
// ../shared/fixtures/local-only beside the checkout when present, skipped otherwise.
#include <gtest/gtest.h>

#include <filesystem>

#include "jet/value_text.h"
#include "test_files.h"

namespace jet {
namespace {

// Opens databases that may be absent from the machine. localOnly gives a path under
// SHOUPIN_LOCAL_ONLY_DATA, or an empty string if nothing exists there, and REQUIRE_LOCAL_ONLY
// makes that empty string end the test as skipped. The tests then open the file with default
// options and check its code page, decoded names and text, and index sort order.
std::string localOnly(const std::string& name) {
    const std::string path = std::string(SHOUPIN_LOCAL_ONLY_DATA) + "/" + name;
    return std::filesystem::exists(path) ? path : "";
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and `path` must be
// declared in the test's own scope.
#define REQUIRE_LOCAL_ONLY(path, name)                                                  \
    const std::string path = localOnly(name);                                           \
    if (path.empty()) {                                                                 \
        GTEST_SKIP() << "skipped: " << name << " is not in " << SHOUPIN_LOCAL_ONLY_DATA \
                     << " (local-only fixture, never copied into the repository)";      \
    }

TEST(LocalOnly, ChineseJet3FileReadsAsGbkByDefault) {
    REQUIRE_LOCAL_ONLY(path, "book-list.mdb");
    const auto database = Database::open(path, {});
    EXPECT_EQ(database->codePage(), 936);
    ASSERT_EQ(database->tableNames().size(), 1u);
    Table& table = database->table(database->tableNames()[0]);
    EXPECT_EQ(table.rowIds().size(), 2u);
    bool chinese = false;
    for (const Column& column : table.columns()) {
        // One character from U+4E00 to U+9FFF in one column name is enough.
        for (const char32_t c : fromUtf8(column.name))
            chinese = chinese || (c >= 0x4E00 && c <= 0x9FFF);
    }
    EXPECT_TRUE(chinese) << "column names should decode as Chinese";
    for (const RowId row : table.rowIds()) {
        for (const Value& value : table.readRow(row)) {
            if (const auto* text = std::get_if<std::u16string>(&value)) {
                // U+FFFD is the replacement character, the usual mark of bytes that did not
                // decode.
                EXPECT_EQ(text->find(u'\uFFFD'), std::u16string::npos) << toUtf8(*text);
            }
        }
    }
}

TEST(LocalOnly, TextIndexUnderChinesePrcSortOrder) {
    REQUIRE_LOCAL_ONLY(path, "100asp_88_BOOK.MDB");
    const auto database = Database::open(path, {});
    Table& table = database->table("mytable");
    EXPECT_EQ(table.rowIds().size(), 156u);
    bool prcTextIndex = false;
    for (const Index& index : table.indexes()) {
        // 2052 is the locale id of Chinese (PRC). An index may have no text sort order, so that is
        // tested before lcid is read.
        prcTextIndex = prcTextIndex || (index.textSortOrder && index.textSortOrder->lcid == 2052);
    }
    EXPECT_TRUE(prcTextIndex);
}

}  // namespace
}  // namespace jet
