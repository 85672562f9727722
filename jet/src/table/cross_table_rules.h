#pragma once

#include <span>
#include <vector>

#include "jet/database.h"

namespace jet {

class TableImpl;

// What a change to one table must keep in others (the relationships, relation/), checked before
// the change is planned.
class CrossTableRules {
  public:
    virtual ~CrossTableRules() = default;
    // Whether changing these columns of `table`, or deleting a row of it, needs a check.
    virtual bool concerns(const TableImpl& table, std::span<const ColumnChange> changes) = 0;
    virtual bool concernsDeletes(const TableImpl& table) = 0;
    // Error naming the rule when the change would break it.
    virtual void verifyUpdate(const TableImpl& table, const std::vector<Value>& before,
                              const std::vector<Value>& after) = 0;
    virtual void verifyDelete(const TableImpl& table, const std::vector<Value>& before) = 0;
};

}  // namespace jet
