/*
 * Checks a record against the Required, Allow Zero Length and validation rules of its table. The
 * constructor parses each rule once and files column rules by position; `verify` then tests the
 * changed columns, and after them the table's own rule. `recordOf` connects a record to the
 * expression evaluator, giving it the column's own value and a lookup by field name.
 */
#include "table/record_rules.h"

#include "jet/value_text.h"

namespace jet {
namespace {

using expression::Scalar;
using expression::scalarOf;

std::u16string lower(std::u16string text) {
    return propertyKey(std::move(text));
}

}  // namespace

std::optional<RecordRules::Rule> RecordRules::parseRule(const std::u16string& text,
                                                        const std::u16string& reason,
                                                        const std::string& owner) {
    // No text means no rule. Text that cannot be parsed throws, so construction fails rather than
    // leaving a rule unenforced.
    if (text.empty()) return std::nullopt;
    try {
        return Rule{expression::Rule(text), text, reason};
    } catch (const Error& e) {
        throw Error(owner + ": " + e.what() + ", so nothing is written to the table");
    }
}

RecordRules::RecordRules(const TableProperties& properties,
                         const std::vector<ColumnDefinition>& columns) {
    table_ = parseRule(properties.validationRule, properties.validationText, "the table");
    bool any = false;
    std::vector<ColumnRules> rules(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names_.push_back(columns[i].column.name);
        const auto found = properties.columns.find(propertyKey(fromUtf8(columns[i].column.name)));
        // The column keeps default rules, so `rules` stays parallel to `columns`.
        if (found == properties.columns.end()) continue;
        const ColumnProperties& p = found->second;
        rules[i].required = p.required;
        rules[i].allowZeroLength = p.allowZeroLength;
        rules[i].rule =
            parseRule(p.validationRule, p.validationText, "column " + columns[i].column.name);
        any |= p.required || !p.allowZeroLength || rules[i].rule;
    }
    // When no column has anything to enforce, `columns_` stays empty and `verify` skips the column
    // pass.
    if (any) columns_ = std::move(rules);
}

expression::Record RecordRules::recordOf(const std::vector<Value>& record, int self) const {
    expression::Record r;
    // The table's rule passes -1, as it has no column of its own, and gets null here.
    r.self = self >= 0 ? scalarOf(record[static_cast<std::size_t>(self)]) : Scalar::null();
    // The lambda refers to this object and to `record`, so both must outlive the result. Names are
    // resolved when the rule asks for them, so an unknown one is reported during `verify`, not at
    // construction.
    r.field = [this, &record](const std::u16string& name) {
        const std::u16string wanted = lower(name);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (lower(fromUtf8(names_[i])) == wanted) return scalarOf(record[i]);
        }
        throw Error("the validation rule names " + toUtf8(name) + ", which is not a column");
    };
    return r;
}

void RecordRules::verify(const std::vector<Value>& record,
                         std::span<const ColumnChange> changes) const {
    const auto broken = [](const Rule& rule, const std::string& owner) {
        if (rule.reason.empty()) {
            return Error(owner + ": the value breaks the validation rule " + toUtf8(rule.text));
        }
        return Error(owner + ": " + toUtf8(rule.reason) + " (validation rule " + toUtf8(rule.text) +
                     ")");
    };
    if (!columns_.empty()) {
        for (const ColumnChange& change : changes) {
            // This position indexes `columns_`, `names_` and `record` alike, so it must be valid
            // and the record must hold a value for each column.
            const auto at = static_cast<std::size_t>(change.column);
            const ColumnRules& rules = columns_[at];
            const std::string owner = "column " + names_[at];
            const Value& value = record[at];
            if (rules.required && isNull(value)) {
                throw Error(owner + ": the column requires a value (Required is Yes)");
            }
            const auto* text = std::get_if<std::u16string>(&value);
            // Null is not text and passes this test; only Required refuses it.
            if (!rules.allowZeroLength && text != nullptr && text->empty()) {
                throw Error(owner + ": the column takes no empty text (Allow Zero Length is No)");
            }
            if (rules.rule && !rules.rule->rule.passes(recordOf(record, change.column))) {
                throw broken(*rules.rule, owner);
            }
        }
    }
    // Runs even when `changes` is empty, because a table rule can depend on any field of the
    // record.
    if (table_ && !table_->rule.passes(recordOf(record, -1))) throw broken(*table_, "the record");
}

}  // namespace jet
