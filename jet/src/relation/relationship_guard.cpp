/*
 * Refuses updates and deletes that would break an enforced relationship, by comparing index keys
 * of the values at both ends. Each table gets bindings, one for each role it plays in a
 * relationship, and the verify methods walk them, encode the changed row's values and look the key
 * up among the keys of the other table. Relationships, bindings and key sets are read on first use
 * and kept; bindings and key sets point into the loaded relationships, so the three are dropped
 * together.
 */
#include "relation/relationship_guard.h"

#include "index/index_keys.h"
#include "jet/value_text.h"
#include "table/table_impl.h"

namespace jet {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Folds the letters A to Z alone; other bytes, such as those of accented letters in UTF-8,
        // must match exactly.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool sameName(std::string_view a, std::string_view b) {
    return lower(a) == lower(b);
}

bool allNull(const std::vector<Value>& row, const std::vector<std::size_t>& positions) {
    for (const std::size_t at : positions) {
        if (!isNull(row[at])) return false;
    }
    return true;
}

// Compares the values themselves, not their keys, so text that differs just in letter case counts
// as changed here and is settled later by keyOf.
bool sameValues(const std::vector<Value>& a, const std::vector<Value>& b,
                const std::vector<std::size_t>& positions) {
    for (const std::size_t at : positions) {
        if (!(a[at] == b[at])) return false;
    }
    return true;
}

std::string columnList(const std::vector<std::string>& columns) {
    std::string out;
    for (const std::string& column : columns) out += (out.empty() ? "" : ", ") + column;
    return out;
}

}  // namespace

// Nothing is loaded or looked up here; both callbacks wait until a table is first asked about.
RelationshipGuard::RelationshipGuard(const FormatLayout& layout, Load load, Lookup lookup)
    : layout_(layout), load_(std::move(load)), lookup_(std::move(lookup)) {}

// Problems found here are noted in `unusable` instead of thrown, so one broken relationship does
// not stop changes that leave it alone; the verify methods refuse when it matters.
RelationshipGuard::Binding RelationshipGuard::bind(const Relationship& relationship,
                                                   const TableImpl& table, bool referring) {
    Binding binding;
    binding.relationship = &relationship;
    binding.table = &table;
    binding.referring = referring;
    const auto& ownNames = referring ? relationship.columns : relationship.referencedColumns;
    const auto& otherNames = referring ? relationship.referencedColumns : relationship.columns;
    const std::string& otherName = referring ? relationship.referencedTable : relationship.table;
    // The table's own positions are resolved first, so a binding that fails at the other end still
    // knows which columns it concerns.
    for (const std::string& name : ownNames) {
        const std::optional<int> at = table.findColumn(name);
        if (!at) {
            binding.unusable = "table " + table.name() + " has no column " + name;
            return binding;
        }
        binding.own.push_back(static_cast<std::size_t>(*at));
    }
    try {
        binding.other = &lookup_(otherName);
    } catch (const Error&) {
        binding.unusable = "its table " + otherName + " is not a table of this file";
        return binding;
    }
    for (std::size_t i = 0; i < otherNames.size(); ++i) {
        const std::optional<int> at = binding.other->findColumn(otherNames[i]);
        if (!at) {
            binding.unusable = "table " + otherName + " has no column " + otherNames[i];
            return binding;
        }
        binding.others.push_back(static_cast<std::size_t>(*at));
        // The i-th columns of both lists form a pair. This needs lists of equal length, which
        // readRelationships gives by sizing both to the number of rows.
        const Column& mine = table.columns()[binding.own[i]];
        const Column& theirs = binding.other->columns()[binding.others.back()];
        // Both sides are encoded as the referenced column, which needs values of the same type.
        if (mine.type != theirs.type) {
            binding.unusable = "columns " + mine.name + " and " + theirs.name + " differ in type";
            return binding;
        }
    }
    // Whichever end the binding is seen from, these name the referenced side, so keyOf encodes the
    // values of both tables by one definition and their keys can be compared.
    binding.referenced = referring ? binding.other : &table;
    binding.referencedColumns = referring ? binding.others : binding.own;
    return binding;
}

const std::vector<RelationshipGuard::Binding>& RelationshipGuard::bindingsOf(
    const TableImpl& table) {
    if (!relationships_) relationships_ = load_();
    // Bindings are kept by the table's address, so a table object must stay in place until
    // forgetWhatWasRead.
    const auto found = bindings_.find(&table);
    if (found != bindings_.end()) return found->second;
    std::vector<Binding> bindings;
    for (const Relationship& relationship : *relationships_) {
        if (!relationship.enforced()) continue;
        // Two separate tests, not an either-or: a table that refers to itself gets two bindings,
        // one for each role.
        if (sameName(relationship.table, table.name())) {
            bindings.push_back(bind(relationship, table, true));
        }
        if (sameName(relationship.referencedTable, table.name())) {
            bindings.push_back(bind(relationship, table, false));
        }
    }
    // Inserting into a std::map does not move its elements, so the returned reference holds until
    // forgetWhatWasRead.
    return bindings_.emplace(&table, std::move(bindings)).first->second;
}

// Both roles count: changing a referring column may leave it naming no row, and changing a
// referenced one may strand the rows that refer to it.
bool RelationshipGuard::concerns(const TableImpl& table, std::span<const ColumnChange> changes) {
    for (const Binding& binding : bindingsOf(table)) {
        for (const ColumnChange& change : changes) {
            for (const std::size_t at : binding.own) {
                if (static_cast<std::size_t>(change.column) == at) return true;
            }
        }
    }
    return false;
}

bool RelationshipGuard::concernsDeletes(const TableImpl& table) {
    for (const Binding& binding : bindingsOf(table)) {
        // Deleting a referring row breaks nothing, so the referenced role alone matters.
        if (!binding.referring) return true;
    }
    return false;
}

// The key the referenced table's index would give the values at `positions` of `row` (a row of
// either table); nullopt when they are all NULL, which refer to nothing.
std::optional<std::vector<std::uint8_t>> RelationshipGuard::keyOf(
    const Binding& binding, const std::vector<Value>& row,
    const std::vector<std::size_t>& positions) {
    // A row with just some of the values NULL is not exempt and goes on to be encoded.
    if (allNull(row, positions)) return std::nullopt;
    const TableDefinition& definition = binding.referenced->definition();
    RealIndexDefinition index;
    // The values are moved to where the referenced table has them: if column 3 refers to column 0,
    // row[3] goes to referencedRow[0]. Positions outside the relationship keep default values and
    // are not listed in the index.
    std::vector<Value> referencedRow(definition.columns.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::size_t at = binding.referencedColumns[i];
        index.columns.push_back({definition.columns[at].column.number, true});
        referencedRow[at] = row[positions[i]];
    }
    try {
        return encodeIndexKey(layout_, definition, index, referencedRow,
                              binding.relationship->name);
    } catch (const Error&) {
        throw Error("relationship " + binding.relationship->name +
                    ": its values cannot be compared as Access compares them (their index "
                    "codes are not known), so it cannot be kept");
    }
}

// The keys of the rows at the other end, read again once that table has changed.
const std::set<std::vector<std::uint8_t>>& RelationshipGuard::keysOfOther(const Binding& binding) {
    // The role is part of the key because the two directions of one relationship scan different
    // tables. A new entry starts with changes 0.
    KeySet& set = keySets_[{binding.relationship, binding.referring}];
    // Adding 1 keeps 0 free for "unread": a table with change count 0 is stamped 1, so its first
    // use still scans.
    const std::uint64_t changes = binding.other->changeCount() + 1;
    if (set.changes == changes) return set.keys;
    set.keys.clear();
    // Errors from keyOf are held back until the scan is over, since the outer catch would report
    // them as a table that cannot be read. The first one is kept.
    std::optional<Error> uncomparable;
    try {
        binding.other->scan([&](RowId, std::vector<Value>& row) {
            try {
                if (auto key = keyOf(binding, row, binding.others))
                    set.keys.insert(std::move(*key));
            } catch (const Error& e) {
                if (!uncomparable) uncomparable = e;
            }
        });
    } catch (const Error& e) {
        // The other table's errors begin with the file and that table, which this one names.
        std::string why = e.what();
        const std::string own = "table " + binding.other->name() + ": ";
        // An error text such as "x: table Orders: bad row" is cut down to "bad row".
        if (const std::size_t at = why.find(own); at != std::string::npos) {
            why.erase(0, at + own.size());
        }
        throw Error("relationship " + binding.relationship->name + ": its table " +
                    binding.other->name() + " cannot be read (" + why + ")");
    }
    if (uncomparable) throw *uncomparable;
    // The stamp is set after a complete scan, so when a scan fails the next call reads the table
    // again instead of using a partial set.
    set.changes = changes;
    return set.keys;
}

std::string RelationshipGuard::describe(const TableImpl& table,
                                        const std::vector<std::size_t>& positions,
                                        const std::vector<Value>& row) const {
    std::string out;
    for (const std::size_t at : positions) {
        const Column& column = table.columns()[at];
        std::string value = "NULL";
        if (!isNull(row[at])) {
            // This text goes into another error's message, so a value that cannot be formatted
            // gets a placeholder and does not hide the real refusal. A result looks like "Id = 5,
            // Code = NULL".
            try {
                value = formatValueText(row[at], column);
            } catch (const Error&) {
                value = "(a value)";
            }
        }
        out += (out.empty() ? "" : ", ") + column.name + " = " + value;
    }
    return out;
}

void RelationshipGuard::requireReferenced(const Binding& binding, const std::vector<Value>& after) {
    const std::optional<std::vector<std::uint8_t>> key = keyOf(binding, after, binding.own);
    // No key means all the values are NULL, which refer to nothing and pass.
    if (!key || keysOfOther(binding).count(*key)) return;
    const Relationship& r = *binding.relationship;
    throw Error("relationship " + r.name + ": " + describe(*binding.table, binding.own, after) +
                " refers to no row of table " + r.referencedTable + " (by " +
                columnList(r.referencedColumns) +
                "), and the relationship enforces referential integrity");
}

// Looks up the key the row had before the change, since that is what referring rows hold.
// `cascade` alters just the message; the change is refused either way.
void RelationshipGuard::requireUnreferenced(const Binding& binding,
                                            const std::vector<Value>& before, const char* change,
                                            const char* cascade) {
    const std::optional<std::vector<std::uint8_t>> key = keyOf(binding, before, binding.own);
    if (!key || !keysOfOther(binding).count(*key)) return;
    const Relationship& r = *binding.relationship;
    const std::string start =
        "relationship " + r.name + ": rows of table " + r.table + " refer to this row (" +
        describe(*binding.table, binding.own, before) + ") by " + columnList(r.columns);
    if (cascade != nullptr) {
        throw Error(start + "; Access would " + cascade +
                    ", which is not done here, so the row is not " + change);
    }
    throw Error(start +
                ", and the relationship enforces referential integrity, so the row is not " +
                change);
}

void RelationshipGuard::verifyUpdate(const TableImpl& table, const std::vector<Value>& before,
                                     const std::vector<Value>& after) {
    for (const Binding& binding : bindingsOf(table)) {
        // Untouched columns cannot break the relationship, so even one that cannot be checked lets
        // other columns of the row change.
        if (sameValues(before, after, binding.own)) continue;
        // This must come before keyOf, because an unusable binding has no referenced table set.
        if (!binding.unusable.empty()) {
            throw Error("relationship " + binding.relationship->name + " cannot be checked (" +
                        binding.unusable + "), so its columns are not changed");
        }
        if (binding.referring) {
            requireReferenced(binding, after);
            continue;
        }
        // Keys that compare equal (text in another letter case) leave the referring rows right.
        if (keyOf(binding, before, binding.own) == keyOf(binding, after, binding.own)) continue;
        requireUnreferenced(binding, before, "changed",
                            binding.relationship->cascadesUpdates()
                                ? "change their values with it (cascade update)"
                                : nullptr);
    }
}

void RelationshipGuard::verifyDelete(const TableImpl& table, const std::vector<Value>& before) {
    for (const Binding& binding : bindingsOf(table)) {
        if (binding.referring) continue;
        // Unlike an update, a delete has no untouched columns to excuse it, so an unusable
        // relationship blocks deletes from the referenced table.
        if (!binding.unusable.empty()) {
            throw Error("relationship " + binding.relationship->name + " cannot be checked (" +
                        binding.unusable + "), so rows of this table are not deleted");
        }
        const Relationship& r = *binding.relationship;
        requireUnreferenced(binding, before, "deleted",
                            r.cascadesDeletes() ? "delete them with it (cascade delete)"
                            : r.nullsOnDelete() ? "set their values to NULL (cascade set null)"
                                                : nullptr);
    }
}

// Bindings and key sets hold pointers to elements of relationships_, so none may outlive it.
// References returned by bindingsOf and keysOfOther end here too.
void RelationshipGuard::forgetWhatWasRead() {
    relationships_.reset();
    bindings_.clear();
    keySets_.clear();
}

}  // namespace jet
