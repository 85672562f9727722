/*
 * Works out once per table which columns each calculated column depends on, so that changes can be
 * refused before they leave a stored result stale. The constructor resolves the fields of each
 * expression to column positions, extends them through other calculated columns, and notes the
 * real indexes that have a calculated key column. `verify` reads no expression again: it looks
 * each changed position up in those lists and throws at the first conflict. Positions index
 * `definition.columns`, so a change must use them too, not column numbers.
 */
#include "table/calculated_columns.h"

#include <algorithm>

#include "expression/fields.h"
#include "jet/value_text.h"

namespace jet {
namespace {

bool contains(const std::vector<int>& positions, int position) {
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

}  // namespace

CalculatedColumns::CalculatedColumns(const TableProperties& properties,
                                     const TableDefinition& definition) {
    for (const ColumnDefinition& column : definition.columns) {
        names_.push_back(column.column.name);
    }
    // Both names go through `propertyKey`, so [PRICE] finds Price. It searches `names_`, which
    // must be filled first; the first match wins, and -1 means no column has the name.
    const auto positionOf = [this](const std::u16string& name) {
        const std::u16string wanted = propertyKey(name);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (propertyKey(fromUtf8(names_[i])) == wanted) return static_cast<int>(i);
        }
        return -1;
    };
    for (std::size_t i = 0; i < definition.columns.size(); ++i) {
        if (!definition.columns[i].calculated) continue;
        const std::string owner = "column " + names_[i];
        const auto found = properties.columns.find(propertyKey(fromUtf8(names_[i])));
        // A missing entry and an empty expression are treated alike: without the sources, no
        // change to the table could be shown to leave this column's value right.
        if (found == properties.columns.end() || found->second.expression.empty()) {
            throw Error(owner +
                        " is calculated by Access, but its expression is missing, so "
                        "rows of this table are not changed");
        }
        Calculated calculated{static_cast<int>(i), {}, found->second.expression};
        std::vector<std::u16string> fields;
        try {
            fields = expression::fieldsNamedIn(calculated.expression);
        } catch (const Error& e) {
            throw Error(owner + " is calculated by Access: " + e.what() +
                        ", so rows of this table are not changed");
        }
        // An expression that names no field leaves `sources` empty, so only a write to the
        // calculated column itself is refused on its account.
        for (const std::u16string& field : fields) {
            const int source = positionOf(field);
            if (source < 0) {
                throw Error(owner + " is calculated by Access from " + toUtf8(field) +
                            ", which is not a column, so rows of this table are not changed");
            }
            calculated.sources.push_back(source);
        }
        calculated_.push_back(std::move(calculated));
    }
    // Through other calculated columns: repeated until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        // With position 1 computed from 0, and 2 computed from 1, the sources of 2 start as {1}
        // and become {1, 0}. A position is added only when absent and there are finitely many, so
        // the passes end even if expressions refer to each other.
        for (Calculated& outer : calculated_) {
            for (const Calculated& inner : calculated_) {
                if (!contains(outer.sources, inner.position)) continue;
                // `outer` and `inner` can be the same entry; each source is then already
                // contained, so the vector is not grown while it is being iterated.
                for (const int source : inner.sources) {
                    if (contains(outer.sources, source)) continue;
                    outer.sources.push_back(source);
                    grew = true;
                }
            }
        }
    }
    for (const RealIndexDefinition& index : definition.realIndexes) {
        std::vector<int> keys;
        bool calculatedKey = false;
        for (const auto& key : index.columns) {
            for (std::size_t i = 0; i < definition.columns.size(); ++i) {
                // Index keys carry column numbers, which are turned into positions here because
                // `verify` compares positions.
                if (definition.columns[i].column.number != key.columnNumber) continue;
                keys.push_back(static_cast<int>(i));
                calculatedKey |= definition.columns[i].calculated;
            }
        }
        if (calculatedKey) indexesWithCalculated_.push_back(std::move(keys));
    }
}

void CalculatedColumns::verify(std::span<const ColumnChange> changes) const {
    for (const ColumnChange& change : changes) {
        // A column that does not exist is the writer's to refuse.
        if (change.column < 0 || static_cast<std::size_t>(change.column) >= names_.size()) continue;
        const std::string& changed = names_[static_cast<std::size_t>(change.column)];
        for (const Calculated& calculated : calculated_) {
            const std::string owner =
                "column " + names_[static_cast<std::size_t>(calculated.position)];
            if (calculated.position == change.column) {
                throw Error(owner + " is calculated by Access from " +
                            toUtf8(calculated.expression) + ", so it is not written here");
            }
            if (contains(calculated.sources, change.column)) {
                throw Error(owner + " is calculated by Access from " +
                            toUtf8(calculated.expression) + ", which depends on column " + changed +
                            ": its stored value would be left stale, so " + changed +
                            " is not changed");
            }
        }
        // Its key would be made from a value Access computed, which is not written here.
        for (const std::vector<int>& keys : indexesWithCalculated_) {
            // With an index over plain position 4 and calculated position 2, a change to 4 is
            // refused even if no expression uses it.
            if (contains(keys, change.column)) {
                throw Error("column " + changed +
                            " shares an index with a calculated column, so it is not changed");
            }
        }
    }
}

}  // namespace jet
