// The writer's placement of rows: finding a table's live row, and a page with room for a row
// that no longer fits where it was.
#include "page/data_page_editor.h"
#include "page/index_page.h"
#include "page/usage_map.h"
#include "write/writer.h"

namespace jet {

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
            DataPageView(layout_, image, page).requireSound();
        } catch (const Error&) {
            soundPages_.erase(page);
            throw;
        }
    }
}

Writer::LiveRow Writer::locate(PagePlan& plan, RowId row) {
    RowLocation found;
    try {
        found = followRow(
            [&](std::uint32_t page) -> const PageImage& {
                requireOwnPage(plan, page);
                return plan.read(page);
            },
            layout_, table_.page, row);
    } catch (const Error& e) {
        throw Error(rowName(row) + ": " + e.what());
    }
    LiveRow live{{found.home.page, found.home.slot}, std::nullopt};
    if (!found.moved) return live;
    // The writer changes moved data only where it is marked as Access marks it.
    const RowPointer to = *found.moved;
    if ((DataPageView(layout_, plan.read(to.page), to.page).flags(to.slot) & kRowReleased) !=
        kRowDeleted) {
        throw Error(rowName(row) + ": the row's moved data is missing");
    }
    live.moved = Location{to.page, to.slot};
    return live;
}

Writer::Location Writer::place(PagePlan& plan, std::span<const std::uint8_t> row,
                               std::uint32_t leaving) {
    const auto takesRows = [](int slots) { return slots < kMaxRowsPerPage; };
    // A page whose rows are held says its room without being laid out.
    const auto room = [&](std::uint32_t page) -> std::optional<std::size_t> {
        if (page == leaving) return std::nullopt;
        if (page >= plan.pageCount()) return 0;
        if (const HeldDataPages::Page* held = heldRows_.find(page)) {
            return takesRows(held->baseRows.slotCount()) ? heldRows_.freeSpace(*held) : 0;
        }
        const PageImage& image = plan.read(page);
        if (!isDataPageOf(image, table_.page)) return 0;
        const DataPageView rows(layout_, image, page);
        return takesRows(rows.slotCount()) ? rows.freeSpace() : 0;
    };
    // Rows leave a page one after another, later ones growing into what earlier ones left: its
    // room is noted when rows start to leave another page.
    if (leftBehind_ != leaving) {
        if (leftBehind_) pagesWithRoom_.note(*leftBehind_, room(*leftBehind_).value_or(0));
        leftBehind_ = leaving;
    }
    std::optional<std::uint32_t> chosen = pagesWithRoom_.tightest(row.size() + 2, room);
    if (!freeSpacePages_) freeSpacePages_ = readUsageMap(pager_, layout_, table_.freeSpacePages);
    // A few pages of the free-space map a time, each looked at once: no scan grows with the file.
    for (int tries = 0; !chosen && tries < 8 && freeSpaceCursor_ < freeSpacePages_->size();
         ++tries) {
        const std::uint32_t candidate = (*freeSpacePages_)[freeSpaceCursor_++];
        if (room(candidate).value_or(0) >= row.size() + 2) chosen = candidate;
    }
    const std::uint32_t page = chosen ? *chosen : newDataPage(plan);
    DataPageEditor rows(layout_, plan.edit(page), page);
    const std::optional<int> slot = rows.append(row, kRowDeleted);
    if (!slot) throw Error("a row does not fit on an empty page");
    pagesWithRoom_.note(page, takesRows(rows.slotCount()) ? rows.freeSpace() : 0);
    return {page, *slot};
}

std::uint32_t Writer::newDataPage(PagePlan& plan) {
    // An index page this writer freed, while still as it was left: free in the global usage map,
    // in none of the table's index maps, an empty leaf of the table.
    const auto stillFree = [&](std::uint32_t page) {
        if (page >= plan.pageCount() ||
            !pageMarked(layout_, plan, kGlobalUsageMap, page, "the file's global usage map")
                 .value_or(false) ||
            !isEmptyIndexLeaf(layout_, plan.read(page), page, table_.page)) {
            return false;
        }
        for (const RealIndexDefinition& index : table_.realIndexes) {
            if (pageMarked(layout_, plan, index.usageMap, page, "the usage map of an index")
                    .value_or(false)) {
                return false;
            }
        }
        return true;
    };
    std::uint32_t page = 0;
    if (const std::optional<std::uint32_t> freed = freedPages_.take(stillFree)) {
        page = *freed;
        plan.edit(page) = DataPageEditor::emptyPage(layout_, table_.page);
    } else {
        page = plan.append(DataPageEditor::emptyPage(layout_, table_.page));
    }
    markPage(layout_, plan, kGlobalUsageMap, page, false, true, "the file's global usage map");
    markPage(layout_, plan, table_.ownedPages, page, true, false, "the table's map of owned pages");
    markPage(layout_, plan, table_.freeSpacePages, page, true, false,
             "the table's map of pages with free space");
    return page;
}

}  // namespace jet
