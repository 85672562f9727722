#pragma once

#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "table/properties.h"
#include "table/table_definition.h"

namespace jet {

// What the calculated columns of a table (Access 2010 and later) are computed from. Access
// stores each one's value in the row and recomputes it only when it saves the row itself, so a
// change here to a column a calculated value depends on, directly or through another
// calculated column, would leave that value stale: such a change is refused, as is a write to
// a calculated column. Any other change keeps the stored values, which stay right.
class CalculatedColumns {
  public:
    // Error naming a calculated column whose expression cannot be read or names no column.
    CalculatedColumns(const TableProperties& properties, const TableDefinition& definition);

    // Error naming the calculated column that `changes` would write or leave stale.
    void verify(std::span<const ColumnChange> changes) const;

  private:
    struct Calculated {
        int position = 0;
        std::vector<int> sources;  // positions of the columns it depends on, at any depth
        std::u16string expression;
    };

    std::vector<std::string> names_;  // by column position
    std::vector<Calculated> calculated_;
    // Per real index, the positions of its key columns, when one of them is calculated.
    std::vector<std::vector<int>> indexesWithCalculated_;
};

}  // namespace jet
