// The writer's upkeep of the table's indexes: each change moves the row's entries to their new
// keys, and a delete removes them.
#include <algorithm>

#include "index/index_keys.h"
#include "index/index_tree.h"
#include "write/writer.h"

namespace jet {

// The table definition keeps, per index, a count of its distinct keys for the query planner;
// kept up to date where the keys' codes are known, as the entries change.
void Writer::adjustKeyCount(PagePlan& plan, std::size_t real, bool keyGone, bool keyAdded) {
    if (!keyGone && !keyAdded) return;  // most changes: the definition is not even read
    const std::size_t offset = layout_.tdefBlocksStart + real * layout_.realIndexStatSize + 4;
    if (offset + 4 > layout_.pageSize) return;  // on a continuation page: left as it is
    const std::uint32_t before = keyCounts_.count(plan, offset);
    std::uint32_t count = before;
    if (keyGone && count > 0) --count;
    if (keyAdded) ++count;
    // A key gone and one added mostly leave the count, and the page, as they were.
    if (count != before) keyCounts_.set(plan, offset, count);
}

bool Writer::entryOf(const RealIndexDefinition& index, const std::vector<Value>& values, RowId row,
                     std::vector<std::uint8_t>& entry) const {
    try {
        encodeIndexKeyInto(layout_, table_, index, values, "", entry);
    } catch (const Error&) {
        return false;
    }
    appendIndexedRow(entry, row.page, row.slot);
    return true;
}

std::vector<std::string> Writer::indexNames(const TableDefinition& table) {
    std::vector<std::string> names;
    for (std::size_t real = 0; real < table.realIndexes.size(); ++real) {
        names.push_back(realIndexName(table, real));
    }
    return names;
}

const std::vector<std::size_t>& Writer::indexesUsing(std::span<const ColumnChange> changes) {
    touched_.clear();
    for (std::size_t i = 0; i < table_.realIndexes.size(); ++i) {
        bool uses = false;
        for (const ColumnChange& change : changes) {
            const int number =
                table_.columns[static_cast<std::size_t>(change.column)].column.number;
            for (const auto& key : table_.realIndexes[i].columns)
                uses |= key.columnNumber == number;
        }
        if (uses) touched_.push_back(i);
    }
    return touched_;
}

void Writer::planIndexEntries(PagePlan& plan, RowId row, std::span<const ColumnChange> changes,
                              const std::vector<std::size_t>& indexes, std::vector<Value> values) {
    // The old keys lead to the old entries at once where their codes are known.
    oldEntries_.resize(std::max(oldEntries_.size(), indexes.size()));
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        OldEntry& old = oldEntries_[n];
        old.known = entryOf(table_.realIndexes[indexes[n]], values, row, old.bytes);
    }
    for (const ColumnChange& change : changes) {
        values.at(static_cast<std::size_t>(change.column)) = change.value;
    }
    const RowPointer pointer{row.page, row.slot};
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        const std::size_t i = indexes[n];
        const RealIndexDefinition& index = table_.realIndexes[i];
        const std::string& name = indexNames_[i];
        // The entry is the key and the row pointer after it.
        encodeIndexKeyInto(layout_, table_, index, values, name, entry_);
        const std::size_t keySize = entry_.size();
        appendIndexedRow(entry_, row.page, row.slot);
        const Bytes key = Bytes(entry_).first(keySize);
        IndexTree tree(layout_, plan, indexPages_, freedPages_, index, name);
        const bool unique = index.flags & kIndexUnique;
        if (unique && tree.hasKey(key, pointer)) {
            throw Error("the change would give unique index " + name +
                        " a key it already has (letter case does not count)");
        }
        const bool ignoresNulls = index.flags & kIndexIgnoresNulls;
        const bool allNull =
            std::all_of(key.begin(), key.end(),
                        [&](std::uint8_t byte) { return byte == 0x00 || byte == 0xFF; }) &&
            key.size() == index.columns.size();
        const OldEntry& old = oldEntries_[n];
        const IndexTree::Removal removal =
            tree.removeRow(pointer, old.known ? std::optional<Bytes>(old.bytes) : std::nullopt);
        const bool keyGone = removal.removed && old.known && !removal.keyLeft;
        if (!removal.removed && !ignoresNulls) {
            throw Error("index " + name + " has no entry for the " + rowName(row) +
                        "; the index is damaged, so nothing was written");
        }
        bool keyAdded = false;
        if (!(ignoresNulls && allNull)) keyAdded = !tree.insert(entry_, pointer);
        adjustKeyCount(plan, i, keyGone, keyAdded);
    }
}

}  // namespace jet
