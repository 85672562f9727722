#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database {

// The position of `name` among `names`, regardless of the letter case of Latin letters, the
// first match winning.
std::optional<std::size_t> findName(std::string_view name, const std::vector<std::string>& names);

// What to add to "no <kind> named X": the nearest names (` (did you mean "vek"?)`), or, when
// none is near, the list of all (` (the columns are: id, name, vek)`). `kind` is plural:
// "tables", "columns".
std::string nameSuggestion(std::string_view name, const std::vector<std::string>& names,
                           std::string_view kind);

}  // namespace database
