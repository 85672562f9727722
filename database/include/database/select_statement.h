#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/record_condition.h"

namespace database {

struct SortKey {
    std::string column;
    bool descending = false;
};

// What "select * from TABLE [where CONDITION] [order by COLUMN [asc|desc], ...]" asks for.
struct SelectStatement {
    std::string table;
    std::shared_ptr<const RecordCondition> where;  // null: every record
    std::vector<SortKey> orderBy;                  // empty: storage order
};

// The statements our provider runs. The table name is plain, in [brackets], or words with
// blanks between them; keywords in any letter case. The condition takes Jet's comparisons
// (= <> < <= > >=), And, Or, Not, Like, In, Between and Is [Not] Null on column names, literals
// ('text', "text", numbers, #dates#, True, False, Null) and the engine's functions (Len, Left,
// Nz, ...) of those; the engine's expressions evaluate it. Anything else is refused with an
// Error, so no other SQL ever runs.
SelectStatement parseSelectStatement(std::string_view statement);

}  // namespace database
