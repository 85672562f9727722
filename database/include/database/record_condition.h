#pragma once

#include <memory>
#include <vector>

#include "jet/database.h"

namespace database {

// A record filter tied to one table's columns: whether a record (its values in column order)
// meets the condition.
class RecordFilter {
  public:
    virtual ~RecordFilter() = default;
    virtual bool accepts(const std::vector<jet::Value>& record) const = 0;
};

// The condition of a statement's "where", parsed before any file is opened and tied to a
// table's columns when the table is open. Any evaluator of Jet's expressions can stand behind
// it.
class RecordCondition {
  public:
    virtual ~RecordCondition() = default;
    // An Error naming a column that the table lacks.
    virtual std::unique_ptr<RecordFilter> bind(const std::vector<jet::Column>& columns) const = 0;
};

}  // namespace database
