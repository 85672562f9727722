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

constexpr std::size_t kRowPointerSize = 4;  // what a moved row leaves in its home slot

bool holdsLongValues(const ColumnDefinition& column) {
    return column.column.type == ColumnType::Memo || column.column.type == ColumnType::Ole;
}

}  // namespace

Writer::Writer(Pager& pager, const FormatLayout& layout, TableDefinition& table, int codePage)
    : pager_(pager),
      layout_(layout),
      table_(table),
      encoder_(layout, codePage),
      rebuilder_(layout, table),
      indexPages_(layout, pager),
      heldRows_(layout, pager),
      keyCounts_(pager, table.page),
      indexNames_(indexNames(table)) {}

std::map<std::uint32_t, PageImage> Writer::planUpdate(RowId row,
                                                      std::span<const ColumnChange> changes,
                                                      const RowDecoder& decode) {
    for (const ColumnChange& change : changes) {
        if (change.column < 0 || change.column >= static_cast<int>(table_.columns.size())) {
            throw Error("there is no column " + std::to_string(change.column));
        }
    }
    const std::vector<std::size_t>& indexes = indexesUsing(changes);
    std::vector<EncodedChange>& encoded = encoded_;
    encoded.resize(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const ColumnDefinition& column =
            table_.columns[static_cast<std::size_t>(changes[i].column)];
        encoded[i].column = &column;
        encoder_.encode(column, changes[i].value, encoded[i].value);
    }

    heldRewrite_.reset();
    indexPages_.beginPlan();
    keyCounts_.beginPlan();
    freedPages_.beginPlan();
    const bool longValues = std::any_of(encoded.begin(), encoded.end(), [](const auto& change) {
        return holdsLongValues(*change.column);
    });
    if (!longValues) {
        if (auto images = planHeldRewrite(row, changes, indexes, decode)) return std::move(*images);
    }
    PagePlan plan(pager_);
    const LiveRow live = locate(plan, row);
    const Location current = live.moved.value_or(live.home);
    {
        const auto bytes =
            DataPageView(layout_, plan.read(current.page), current.page).row(current.slot);
        stored_.assign(bytes.begin(), bytes.end());
    }
    // Index entries name the home slot, which never changes: only their keys do.
    if (!indexes.empty()) planIndexEntries(plan, row, changes, indexes, decode(stored_));
    planLongValues(plan, stored_, encoded);
    // In place first: a shorter row is padded to the old size where the format allows, so a
    // row that comes out longer than the old one is the exact one.
    const Bytes rebuilt = rebuilder_.rebuild(stored_, encoded, stored_.size());
    {
        const DataPageView view(layout_, plan.read(current.page), current.page);
        if (rebuilt.size() <= view.rowSize(current.slot) + view.freeSpace()) {
            DataPageEditor rows(layout_, plan.edit(current.page), current.page);
            if (rows.replace(current.slot, rebuilt, rows.flags(current.slot))) return plan.take();
        }
    }
    if (live.moved) {
        // Back home when the home page now has room; else anywhere else with room.
        DataPageEditor home(layout_, plan.edit(live.home.page), live.home.page);
        if (home.replace(live.home.slot, rebuilt, 0)) {
            DataPageEditor(layout_, plan.edit(live.moved->page), live.moved->page)
                .setFlags(live.moved->slot, kRowReleased);
            return plan.take();
        }
        DataPageEditor(layout_, plan.edit(live.moved->page), live.moved->page)
            .setFlags(live.moved->slot, kRowReleased);
    }
    const Location to = place(plan, rebuilt, live.home.page);
    std::vector<std::uint8_t> pointer;
    appendRowPointer(pointer, {to.page, static_cast<std::uint8_t>(to.slot)},
                     "a moved row's pointer");
    DataPageEditor home(layout_, plan.edit(live.home.page), live.home.page);
    if (!home.replace(live.home.slot, pointer, kRowMoved)) {
        throw Error(rowName(row) + ": no room on its page for the pointer to its new place");
    }
    return plan.take();
}

// A live row that was never moved is rewritten in its page as held (see HeldDataPages) once
// the change is staged: where it lies when its new bytes fit there, no image copied or staged
// for it; else as the pointer to the page with room that the plan puts its bytes on. Nothing
// for any other row: the plan then makes the change, or says what is wrong.
std::optional<std::map<std::uint32_t, PageImage>> Writer::planHeldRewrite(
    RowId row, std::span<const ColumnChange> changes, const std::vector<std::size_t>& indexes,
    const RowDecoder& decode) {
    const HeldDataPages::Page* held = heldRows_.find(row.page);
    PageRef image;
    std::optional<DataPageView> read;  // the page as read, when it is not held yet
    if (held == nullptr) {
        if (row.page >= pager_.pageCount()) return std::nullopt;
        try {
            image = pager_.read(row.page);
            if (!isDataPageOf(*image, table_.page)) return std::nullopt;
            read.emplace(layout_, *image, row.page);
            read->requireSound();
        } catch (const Error&) {
            return std::nullopt;  // the plan reads it again and names the fault
        }
    }
    const DataPageView& rows = held != nullptr ? held->baseRows : *read;
    if (row.slot >= rows.slotCount()) return std::nullopt;
    const std::uint16_t flags =
        held != nullptr ? heldRows_.flags(*held, row.slot) : rows.flags(row.slot);
    if (flags != 0) return std::nullopt;
    const Bytes stored = held != nullptr ? heldRows_.row(*held, row.slot) : rows.row(row.slot);
    const std::size_t free = held != nullptr ? heldRows_.freeSpace(*held) : rows.freeSpace();
    const Bytes rebuilt = rebuilder_.rebuild(stored, encoded_, stored.size());
    const bool fits = rebuilt.size() <= stored.size() + free;
    // Asked before a page is chosen: the plan's refusal is then the same as ever.
    if (!fits && kRowPointerSize > stored.size() + free) return std::nullopt;
    HeldRewrite rewrite{row.page, row.slot, 0};
    PagePlan plan(pager_);
    // Reads no data page of the table, so what `stored` points into stays.
    if (!indexes.empty()) planIndexEntries(plan, row, changes, indexes, decode(stored));
    if (fits) {
        heldBytes_.assign(rebuilt.begin(), rebuilt.end());
    } else {
        const Location to = place(plan, rebuilt, row.page);
        heldBytes_.clear();
        appendRowPointer(heldBytes_, {to.page, static_cast<std::uint8_t>(to.slot)},
                         "a moved row's pointer");
        rewrite.flags = kRowMoved;
    }
    std::map<std::uint32_t, PageImage> images = plan.take();
    // Held before the change is staged, so that the pager counts it unsaved; holding changes
    // nothing by itself.
    if (held == nullptr) heldRows_.hold(row.page, std::move(image));
    heldRewrite_ = rewrite;
    return images;
}

std::optional<Bytes> Writer::heldRow(RowId row) const {
    const HeldDataPages::Page* held = heldRows_.find(row.page);
    if (held == nullptr || row.slot >= held->baseRows.slotCount() ||
        heldRows_.flags(*held, row.slot) != 0) {
        return std::nullopt;
    }
    return heldRows_.row(*held, row.slot);
}

// The old values' LVAL rows are given back and the new ones placed, so that no value's rows
// outlive it.
void Writer::planLongValues(PagePlan& plan, Bytes stored, std::vector<EncodedChange>& encoded) {
    if (std::none_of(encoded.begin(), encoded.end(),
                     [](const EncodedChange& change) { return holdsLongValues(*change.column); })) {
        return;
    }
    const RowLayout old = parseRow(layout_, stored, hasVariablePart(table_));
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

std::map<std::uint32_t, PageImage> Writer::planDelete(RowId row, const RowDecoder& decode) {
    if (table_.rowCount == 0) throw Error("the row count is already 0");
    heldRewrite_.reset();
    PagePlan plan(pager_);
    indexPages_.beginPlan();
    keyCounts_.beginPlan();
    freedPages_.beginPlan();
    const LiveRow live = locate(plan, row);
    // The row's values, for the index entries to be found by their keys; without them the
    // entries are searched for by the row they name.
    std::optional<std::vector<Value>> before;
    {
        const Location current = live.moved.value_or(live.home);
        const auto stored =
            DataPageView(layout_, plan.read(current.page), current.page).row(current.slot);
        try {
            if (decode && !table_.realIndexes.empty()) before = decode(stored);
        } catch (const Error&) {
        }
        const RowLayout values = parseRow(layout_, stored, hasVariablePart(table_));
        LongValueWriter longValues(layout_, pager_, plan, table_);
        for (const ColumnDefinition& column : table_.columns) {
            if (!holdsLongValues(column)) continue;
            const Field field = columnField(values, column);
            if (!field.null) longValues.release(column, field.bytes);
        }
    }
    if (live.moved) {
        DataPageEditor(layout_, plan.edit(live.moved->page), live.moved->page)
            .setFlags(live.moved->slot, kRowReleased);
    }
    DataPageEditor(layout_, plan.edit(live.home.page), live.home.page)
        .setFlags(live.home.slot, kRowReleased);
    // The definition is edited first, so that the key counts go into the same image.
    PageImage& definition = plan.edit(table_.page);
    const std::uint32_t count = table_.rowCount - 1;
    for (int i = 0; i < 4; ++i) {
        definition[layout_.tdefRowCount + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(count >> (8 * i));
    }
    // Index entries name the home slot.
    for (std::size_t i = 0; i < table_.realIndexes.size(); ++i) {
        const RealIndexDefinition& index = table_.realIndexes[i];
        const bool ignoresNulls = index.flags & kIndexIgnoresNulls;  // a NULL key has no entry
        IndexTree tree(layout_, plan, indexPages_, freedPages_, index, indexNames_[i]);
        const RowPointer pointer{row.page, row.slot};
        const bool known = before && entryOf(index, *before, row, entry_);
        const IndexTree::Removal removal =
            tree.removeRow(pointer, known ? std::optional<Bytes>(entry_) : std::nullopt);
        adjustKeyCount(plan, i, removal.removed && known && !removal.keyLeft, false);
        if (!removal.removed && !ignoresNulls) {
            throw Error("index " + indexNames_[i] + " has no entry for the " + rowName(row) +
                        "; the index is damaged, so nothing was deleted");
        }
    }
    pendingRowCount_ = count;
    return plan.take();
}

void Writer::planApplied() {
    if (heldRewrite_) {
        heldRows_.rewrite(heldRewrite_->page, heldRewrite_->slot, heldBytes_, heldRewrite_->flags);
    }
    heldRewrite_.reset();
    indexPages_.planStaged();
    keyCounts_.planStaged();
    freedPages_.planStaged();
    if (pendingRowCount_) table_.rowCount = *pendingRowCount_;
    pendingRowCount_.reset();
}

}  // namespace jet
