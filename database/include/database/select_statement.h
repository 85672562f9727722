#pragma once

#include <string>
#include <string_view>

namespace database {

// The one statement our provider runs: "select * from" and a table name, plain or in
// [brackets], keywords in any letter case. Returns the table name; refuses anything else with
// an Error, so no other SQL ever runs.
std::string tableOfSelectStatement(std::string_view statement);

}  // namespace database
