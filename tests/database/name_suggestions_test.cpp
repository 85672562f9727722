/*
 * Checks the hint added to an error about an unknown table or column, and the lookup that ignores
 * letter case. A close name is suggested, and without one the hint lists what exists.
 */
#include "database/name_suggestions.h"

#include <gtest/gtest.h>

namespace {

using database::nameSuggestion;

TEST(NameSuggestions, NamesTheNearestOrElseAll) {
    const std::vector<std::string> columns = {"id", "name", "vek", "spec", "price", "药品名称"};
    const std::pair<const char*, const char*> cases[] = {
        {"nmae", " (did you mean \"name\"?)"},  // two letters swapped
        {"VEC", " (did you mean \"vek\"?)"},    // letter case does not count
        {"prices", " (did you mean \"price\"?)"},
        {"spe", " (did you mean \"spec\"?)"},
        {"ve", " (did you mean \"vek\"?)"},
        {"药品名", " (did you mean \"药品名称\"?)"},  // characters, not bytes
        {"iq", " (did you mean \"id\"?)"},
        {"quantity", " (the columns are: id, name, vek, spec, price, 药品名称)"},
    };
    for (const auto& [name, suggestion] : cases) {
        EXPECT_EQ(nameSuggestion(name, columns, "columns"), suggestion) << name;
    }
    // An empty list gets its own wording, using the noun passed in.
    EXPECT_EQ(nameSuggestion("x", {}, "tables"), " (there are no tables)");
    // "aa" and "bb" are each one letter away from "ab", so both are named; "cc" differs in two.
    EXPECT_EQ(nameSuggestion("ab", {"aa", "bb", "cc"}, "tables"),
              " (did you mean \"aa\" or \"bb\"?)");
}

TEST(NameSuggestions, FindsNamesRegardlessOfLetterCase) {
    // The first match wins: index 1, although index 2 fits too.
    EXPECT_EQ(database::findName("YPML", {"other", "ypml", "Ypml"}), 1u);
    // A name must match whole, not just at its start.
    EXPECT_EQ(database::findName("drug", {"drug list"}), std::nullopt);
}

}  // namespace
