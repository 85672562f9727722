/*
 * Finds a table by name, with or without surrounding brackets, and opens it under the spelling the
 * database lists; an unknown name throws an Error that carries a suggestion drawn from the
 * existing names.
 */
#include "database/table_lookup.h"

#include "database/error.h"
#include "database/name_suggestions.h"

namespace database {

jet::Table& tableNamed(jet::Database& database, std::string_view name) {
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    const std::vector<std::string> names = database.tableNames();
    const std::optional<std::size_t> found = findName(name, names);
    if (!found) {
        throw Error("no table named \"" + std::string(name) + "\"" +
                    nameSuggestion(name, names, "tables"));
    }
    return database.table(names[*found]);
}

}  // namespace database
