#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/expression.h"
#include "table/properties.h"
#include "table/table_definition.h"

namespace jet {

// The rules Access applies on every save of a record: Required, AllowZeroLength and the
// validation rules of the columns and of the table. Input masks are the forms' business.
class RecordRules {
  public:
    // Error naming the rule when one is outside what this program can evaluate: then no write
    // to the table can be known to keep it.
    RecordRules(const TableProperties& properties, const std::vector<ColumnDefinition>& columns);

    bool empty() const { return columns_.empty() && !table_; }
    // `record` holds every column's value after `changes`. A changed column's own rules and
    // the table's rule are checked; Error with the reason when the record breaks one.
    void verify(const std::vector<Value>& record, std::span<const ColumnChange> changes) const;

  private:
    struct Rule {
        expression::Rule rule;
        std::u16string text;
        std::u16string reason;  // ValidationText
    };
    struct ColumnRules {
        bool required = false;
        bool allowZeroLength = true;
        std::optional<Rule> rule;
    };
    static std::optional<Rule> parseRule(const std::u16string& text, const std::u16string& reason,
                                         const std::string& owner);
    expression::Record recordOf(const std::vector<Value>& record, int self) const;

    std::vector<std::string> names_;    // by column position
    std::vector<ColumnRules> columns_;  // by column position; empty when none apply
    std::optional<Rule> table_;
};

}  // namespace jet
