#pragma once

#include <string_view>

#include "jet/database.h"

namespace database {

// A table by the name a user typed: plain or in [brackets], regardless of letter case. An
// Error naming the nearest tables (or all of them) when the database has none of that name.
jet::Table& tableNamed(jet::Database& database, std::string_view name);

}  // namespace database
