#include "write/writer.h"

#include <algorithm>
#include <array>

#include "index/index_keys.h"
#include "index/index_tree.h"
#include "page/data_page_editor.h"
#include "page/usage_map.h"
#include "table/row_builder.h"
#include "write/long_value_writer.h"

namespace jet {
namespace {

bool holdsLongValues(const ColumnDefinition& column) {
    return column.column.type == ColumnType::Memo || column.column.type == ColumnType::Ole;
}

}  // namespace

Writer::Writer(Pager& pager, const FormatLayout& layout, TableDefinition& table, int codePage)
    : pager_(pager), layout_(layout), table_(table), encoder_(layout, codePage) {}

std::string Writer::rowName(RowId row) const {
    return "row at page " + std::to_string(row.page) + " slot " + std::to_string(row.slot);
}

void Writer::requireOwnPage(PagePlan& plan, std::uint32_t page) {
    const PageImage& image = plan.read(page);
    if (!isDataPageOf(image, table_.page)) {
        throw Error("page " + std::to_string(page) + " is not one of its data pages");
    }
    if (soundPages_.insert(page).second) {
        try {
            DataPageEditor(layout_, image).requireSound(page);
        } catch (const Error&) {
            soundPages_.erase(page);
            throw;
        }
    }
}

Writer::LiveRow Writer::locate(PagePlan& plan, RowId row) {
    requireOwnPage(plan, row.page);
    const DataPageEditor rows(layout_, plan.read(row.page));
    if (row.slot >= rows.slotCount()) throw Error(rowName(row) + ": no such row");
    const std::uint16_t flags = rows.flags(row.slot);
    if (flags & kRowDeleted) throw Error(rowName(row) + ": the row is deleted");
    LiveRow live{{row.page, row.slot}, std::nullopt};
    if (!(flags & kRowMoved)) return live;
    const RowPointer to = readRowPointer(rows.row(row.slot), 0, "a moved row's pointer");
    requireOwnPage(plan, to.page);
    const DataPageEditor targetRows(layout_, plan.read(to.page));
    if (to.slot >= targetRows.slotCount() ||
        (targetRows.flags(to.slot) & kRowReleased) != kRowDeleted) {
        throw Error(rowName(row) + ": the row's moved data is missing");
    }
    live.moved = Location{to.page, to.slot};
    return live;
}

// The table definition keeps, per index, a count of its distinct keys for the query planner;
// kept up to date where the keys' codes are known, as the entries change.
void Writer::adjustKeyCount(PagePlan& plan, std::size_t real, int by) {
    const std::size_t offset = layout_.tdefBlocksStart + real * layout_.realIndexStatSize + 4;
    if (offset + 4 > layout_.pageSize) return;  // on a continuation page: left as it is
    PageImage& definition = plan.edit(table_.page);
    std::uint32_t count = readU32(definition, offset, "a table definition");
    if (by < 0 && count == 0) return;
    count = static_cast<std::uint32_t>(static_cast<std::int64_t>(count) + by);
    for (int i = 0; i < 4; ++i) {
        definition[offset + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(count >> (8 * i));
    }
}

std::string Writer::indexName(std::size_t real) const {
    for (const auto& logical : table_.logicalIndexes) {
        if (logical.realIndex == static_cast<int>(real)) return logical.name;
    }
    return "#" + std::to_string(real);
}

std::vector<std::size_t> Writer::indexesUsing(std::span<const ColumnChange> changes) const {
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < table_.realIndexes.size(); ++i) {
        bool uses = false;
        for (const ColumnChange& change : changes) {
            const int number =
                table_.columns[static_cast<std::size_t>(change.column)].column.number;
            for (const auto& key : table_.realIndexes[i].columns)
                uses |= key.columnNumber == number;
        }
        if (uses) touched.push_back(i);
    }
    return touched;
}

void Writer::planIndexEntries(PagePlan& plan, RowId row, std::span<const ColumnChange> changes,
                              const std::vector<std::size_t>& indexes,
                              const std::function<std::vector<Value>()>& currentValues) {
    const std::vector<Value> before = currentValues();
    std::vector<Value> values = before;
    for (const ColumnChange& change : changes) {
        values.at(static_cast<std::size_t>(change.column)) = change.value;
    }
    const RowPointer pointer{row.page, row.slot};
    for (std::size_t i : indexes) {
        const RealIndexDefinition& index = table_.realIndexes[i];
        const std::string name = indexName(i);
        const std::vector<std::uint8_t> key = encodeIndexKey(layout_, table_, index, values, name);
        IndexTree tree(layout_, plan, index, name);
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
        // The old key leads to the old entry at once where its codes are known.
        std::optional<std::vector<std::uint8_t>> oldKey;
        try {
            oldKey = encodeIndexKey(layout_, table_, index, before, name);
        } catch (const Error&) {
        }
        const bool removed = tree.removeRow(pointer, oldKey ? &*oldKey : nullptr);
        if (removed && oldKey && !tree.hasKey(*oldKey, pointer)) adjustKeyCount(plan, i, -1);
        if (!removed && !ignoresNulls) {
            throw Error("index " + name + " has no entry for the " + rowName(row) +
                        "; the index is damaged, so nothing was written");
        }
        if (ignoresNulls && allNull) continue;
        std::vector<std::uint8_t> entry = key;
        appendIndexedRow(entry, row.page, row.slot);
        if (!tree.hasKey(key, pointer)) adjustKeyCount(plan, i, +1);
        tree.insert(entry);
    }
}

std::map<std::uint32_t, PageImage> Writer::planUpdate(
    RowId row, std::span<const ColumnChange> changes,
    const std::function<std::vector<Value>()>& currentValues) {
    for (const ColumnChange& change : changes) {
        if (change.column < 0 || change.column >= static_cast<int>(table_.columns.size())) {
            throw Error("there is no column " + std::to_string(change.column));
        }
    }
    const std::vector<std::size_t> indexes = indexesUsing(changes);
    std::vector<EncodedChange> encoded;
    for (const ColumnChange& change : changes) {
        const ColumnDefinition& column = table_.columns[static_cast<std::size_t>(change.column)];
        encoded.push_back({&column, encoder_.encode(column, change.value)});
    }

    PagePlan plan(pager_);
    const LiveRow live = locate(plan, row);
    // Index entries name the home slot, which never changes: only their keys do.
    if (!indexes.empty()) planIndexEntries(plan, row, changes, indexes, currentValues);
    const Location current = live.moved.value_or(live.home);
    std::vector<std::uint8_t> stored;
    {
        const auto bytes = DataPageEditor(layout_, plan.read(current.page)).row(current.slot);
        stored.assign(bytes.begin(), bytes.end());
    }
    planLongValues(plan, stored, encoded);
    const std::vector<std::uint8_t> exact = rebuildRow(layout_, table_, stored, encoded, 0);
    {
        // In place first; a shorter row is padded to the old size where the format allows.
        const std::vector<std::uint8_t> padded =
            exact.size() < stored.size()
                ? rebuildRow(layout_, table_, stored, encoded, stored.size())
                : std::vector<std::uint8_t>();
        const std::vector<std::uint8_t>& row = padded.empty() ? exact : padded;
        const DataPageEditor view(layout_, plan.read(current.page));
        if (row.size() <= view.rowSize(current.slot) + view.freeSpace()) {
            DataPageEditor rows(layout_, plan.edit(current.page));
            if (rows.replace(current.slot, row, rows.flags(current.slot))) return plan.take();
        }
    }
    if (live.moved) {
        // Back home when the home page now has room; else anywhere else with room.
        DataPageEditor home(layout_, plan.edit(live.home.page));
        if (home.replace(live.home.slot, exact, 0)) {
            DataPageEditor(layout_, plan.edit(live.moved->page))
                .setFlags(live.moved->slot, kRowReleased);
            return plan.take();
        }
        DataPageEditor(layout_, plan.edit(live.moved->page))
            .setFlags(live.moved->slot, kRowReleased);
    }
    const Location to = place(plan, exact, {live.home.page});
    std::vector<std::uint8_t> pointer;
    appendRowPointer(pointer, {to.page, static_cast<std::uint8_t>(to.slot)},
                     "a moved row's pointer");
    DataPageEditor home(layout_, plan.edit(live.home.page));
    if (!home.replace(live.home.slot, pointer, kRowMoved)) {
        throw Error(rowName(row) + ": no room on its page for the pointer to its new place");
    }
    return plan.take();
}

// The old values' LVAL rows are given back and the new ones placed, so that no value's rows
// outlive it.
void Writer::planLongValues(PagePlan& plan, Bytes stored, std::vector<EncodedChange>& encoded) {
    if (std::none_of(encoded.begin(), encoded.end(),
                     [](const EncodedChange& change) { return holdsLongValues(*change.column); })) {
        return;
    }
    const RowLayout old = parseRow(layout_, stored);
    LongValueWriter longValues(layout_, pager_, plan, table_);
    for (EncodedChange& change : encoded) {
        if (!holdsLongValues(*change.column)) continue;
        const Field field = columnField(old, *change.column);
        if (!field.null) longValues.release(*change.column, field.bytes);
        if (change.value.longValue) {
            change.value.bytes = longValues.store(*change.column, change.value.bytes);
            change.value.longValue = false;
        }
    }
}

Writer::Location Writer::place(PagePlan& plan, std::span<const std::uint8_t> row,
                               std::initializer_list<std::uint32_t> exclude) {
    const auto fits = [&](std::uint32_t page) {
        for (std::uint32_t excluded : exclude) {
            if (page == excluded) return false;
        }
        const DataPageEditor rows(layout_, plan.read(page));
        return rows.slotCount() < kMaxRowsPerPage && rows.freeSpace() >= row.size() + 2;
    };
    std::optional<std::uint32_t> chosen;
    if (lastPlacement_ && *lastPlacement_ < plan.pageCount() && fits(*lastPlacement_)) {
        chosen = lastPlacement_;
    }
    if (!freeSpacePages_) freeSpacePages_ = readUsageMap(pager_, layout_, table_.freeSpacePages);
    // A few pages of the free-space map a time, each looked at once: no scan grows with the file.
    for (int tries = 0; !chosen && tries < 8 && freeSpaceCursor_ < freeSpacePages_->size();
         ++tries) {
        const std::uint32_t candidate = (*freeSpacePages_)[freeSpaceCursor_++];
        const PageImage& image = plan.read(candidate);
        if (isDataPageOf(image, table_.page) && fits(candidate)) {
            chosen = candidate;
        }
    }
    const std::uint32_t page = chosen ? *chosen : newDataPage(plan);
    DataPageEditor rows(layout_, plan.edit(page));
    const std::optional<int> slot = rows.append(row, kRowDeleted);
    if (!slot) throw Error("a row does not fit on an empty page");
    pendingPlacement_ = page;
    return {page, *slot};
}

std::uint32_t Writer::newDataPage(PagePlan& plan) {
    const std::uint32_t page = plan.append(DataPageEditor::emptyPage(layout_, table_.page));
    markPage(layout_, plan, kGlobalUsageMap, page, false, true, "the file's global usage map");
    markPage(layout_, plan, table_.ownedPages, page, true, false, "the table's map of owned pages");
    markPage(layout_, plan, table_.freeSpacePages, page, true, false,
             "the table's map of pages with free space");
    return page;
}

std::map<std::uint32_t, PageImage> Writer::planDelete(
    RowId row, const std::function<std::vector<Value>()>& currentValues) {
    if (table_.rowCount == 0) throw Error("the row count is already 0");
    PagePlan plan(pager_);
    const LiveRow live = locate(plan, row);
    {
        const Location current = live.moved.value_or(live.home);
        const auto stored = DataPageEditor(layout_, plan.read(current.page)).row(current.slot);
        const RowLayout values = parseRow(layout_, stored);
        LongValueWriter longValues(layout_, pager_, plan, table_);
        for (const ColumnDefinition& column : table_.columns) {
            if (!holdsLongValues(column)) continue;
            const Field field = columnField(values, column);
            if (!field.null) longValues.release(column, field.bytes);
        }
    }
    if (live.moved) {
        DataPageEditor(layout_, plan.edit(live.moved->page))
            .setFlags(live.moved->slot, kRowReleased);
    }
    DataPageEditor(layout_, plan.edit(live.home.page)).setFlags(live.home.slot, kRowReleased);
    // Index entries name the home slot.
    for (std::size_t i = 0; i < table_.realIndexes.size(); ++i) {
        const RealIndexDefinition& index = table_.realIndexes[i];
        const bool ignoresNulls = index.flags & kIndexIgnoresNulls;  // a NULL key has no entry
        IndexTree tree(layout_, plan, index, indexName(i));
        const RowPointer pointer{row.page, row.slot};
        std::optional<std::vector<std::uint8_t>> key;
        try {
            if (currentValues) key = encodeIndexKey(layout_, table_, index, currentValues(), "");
        } catch (const Error&) {
        }
        const bool removed = tree.removeRow(pointer, key ? &*key : nullptr);
        if (removed && key && !tree.hasKey(*key, pointer)) adjustKeyCount(plan, i, -1);
        if (!removed && !ignoresNulls) {
            throw Error("index " + indexName(i) + " has no entry for the " + rowName(row) +
                        "; the index is damaged, so nothing was deleted");
        }
    }
    PageImage& definition = plan.edit(table_.page);
    const std::uint32_t count = table_.rowCount - 1;
    for (int i = 0; i < 4; ++i) {
        definition[layout_.tdefRowCount + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(count >> (8 * i));
    }
    pendingRowCount_ = count;
    return plan.take();
}

void Writer::planApplied() {
    if (pendingPlacement_) lastPlacement_ = pendingPlacement_;
    if (pendingRowCount_) table_.rowCount = *pendingRowCount_;
    pendingPlacement_.reset();
    pendingRowCount_.reset();
}

}  // namespace jet
