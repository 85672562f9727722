#include "write/long_value_writer.h"

#include <algorithm>
#include <array>

#include "page/data_page_editor.h"
#include "page/usage_map.h"
#include "table/long_value.h"

namespace jet {
namespace {

// Jackcess keeps at most 64 bytes in the row, and Access reads that; shorter rows also leave
// room on data pages for the other columns to grow.
constexpr std::size_t kMaxInlineBytes = 64;
// Free-space map candidates looked at per row: the newest pages, which have the most room.
constexpr std::size_t kCandidates = 8;
// A page stays in the free-space map while it can take one more value too long for a row.
constexpr std::size_t kWorthOffering = 2 + kMaxInlineBytes + 1;

// Every slot deleted and empty: nothing names the page's rows any more.
bool onlyReleasedRows(const DataPageView& rows) {
    for (int slot = 0; slot < rows.slotCount(); ++slot) {
        if (rows.flags(slot) != kRowReleased || rows.rowSize(slot) != 0) return false;
    }
    return true;
}

bool isLongValuePage(const PageImage& image) {
    return isDataPageOf(image, kLongValuePageMarker);
}

std::string columnName(const ColumnDefinition& column) {
    return "column " + column.column.name;
}

}  // namespace

std::size_t maxLongValueRow(const FormatLayout& layout) {
    // An empty page's room for one row and its offset, less 4 bytes, as Access fills them.
    return layout.pageSize - layout.dataRowOffsets - 2 - 4;
}

LongValueWriter::LongValueWriter(const FormatLayout& layout, Pager& pager, PagePlan& plan,
                                 const TableDefinition& table)
    : layout_(layout), pager_(pager), plan_(plan), table_(table) {}

const LongValueMaps& LongValueWriter::mapsFor(const ColumnDefinition& column) const {
    for (const LongValueMaps& maps : table_.longValueMaps) {
        if (maps.columnNumber == column.column.number && maps.ownedPages.page != 0) return maps;
    }
    throw Error(columnName(column) +
                ": the table definition lists no map of long-value pages for the column, so a "
                "value longer than " +
                std::to_string(kMaxInlineBytes) + " bytes cannot be written");
}

std::vector<std::uint8_t> LongValueWriter::store(const ColumnDefinition& column, Bytes data) {
    if (data.size() > kLongValueLengthMask) {
        throw Error(columnName(column) + ": the value is too long for a memo or OLE column");
    }
    const auto length = static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> field;
    // Reserved first: GCC 12 at -O3 takes the growth of an empty vector for a read past its end
    // (-Wstringop-overread).
    field.reserve(kLongValueHeaderSize + kMaxInlineBytes);
    if (data.size() <= kMaxInlineBytes) {
        appendU32(field, length | kLongValueInline, "a long value");
        field.resize(kLongValueHeaderSize, 0);
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }
    const LongValueMaps& maps = mapsFor(column);
    const std::size_t maxRow = maxLongValueRow(layout_);
    if (data.size() <= maxRow) {
        appendU32(field, length | kLongValueSingleRow, "a long value");
        appendRowPointer(field, placeRow(column, maps, data, false), "a long value");
    } else {
        // Last piece first, so that each row can name the one after it.
        const std::size_t piece = maxRow - 4;
        const std::size_t pieces = (data.size() + piece - 1) / piece;
        RowPointer next{0, 0};
        for (std::size_t i = pieces; i-- > 0;) {
            const Bytes part = data.subspan(i * piece, std::min(piece, data.size() - i * piece));
            std::vector<std::uint8_t> row;
            row.reserve(4 + part.size());
            appendRowPointer(row, next, "a long value");
            row.insert(row.end(), part.begin(), part.end());
            next = placeRow(column, maps, row, true);
        }
        appendU32(field, length, "a long value");
        appendRowPointer(field, next, "a long value");
    }
    field.resize(kLongValueHeaderSize, 0);
    return field;
}

bool LongValueWriter::takes(std::uint32_t page, std::size_t rowSize, bool chained) {
    if (page >= plan_.pageCount()) return false;
    const PageImage& image = plan_.read(page);
    if (!isLongValuePage(image)) return false;
    try {
        const DataPageView rows(layout_, image, page);
        rows.requireSound();
        if (chained) return rows.slotCount() == 0 || onlyReleasedRows(rows);
        return rows.slotCount() < kMaxRowsPerPage && rows.freeSpace() >= rowSize + 2;
    } catch (const Error&) {
        return false;  // a page laid out unexpectedly is left alone
    }
}

// A chained row always goes first on an empty page: mdb-reader takes a row to end where the
// slot before it starts, flags included, so a row after a deleted slot would read as running
// to the end of the page, and chained rows are read whole. A single row is read only up to
// its value's length, so it may go anywhere with room.
RowPointer LongValueWriter::placeRow(const ColumnDefinition& column, const LongValueMaps& maps,
                                     std::span<const std::uint8_t> row, bool chained) {
    std::optional<std::uint32_t> chosen;
    for (auto it = roomyPages_.rbegin(); !chosen && it != roomyPages_.rend(); ++it) {
        if (takes(*it, row.size(), chained)) chosen = *it;
    }
    if (!chosen && maps.freeSpacePages.page != 0) {
        const std::vector<std::uint32_t> offered =
            readUsageMap(pager_, layout_, maps.freeSpacePages);
        const std::size_t first = offered.size() > kCandidates ? offered.size() - kCandidates : 0;
        for (std::size_t i = offered.size(); !chosen && i-- > first;) {
            freeMarked_.try_emplace(offered[i], true);
            if (takes(offered[i], row.size(), chained)) chosen = offered[i];
        }
    }
    const std::uint32_t page = chosen ? *chosen : newPage(column, maps);
    if (chained && DataPageView(layout_, plan_.read(page), page).slotCount() != 0) {
        plan_.edit(page) = DataPageEditor::emptyPage(layout_, kLongValuePageMarker);
    }
    const std::optional<int> slot = DataPageEditor(layout_, plan_.edit(page), page).append(row, 0);
    if (!slot) throw Error(columnName(column) + ": a long-value row does not fit on an empty page");
    keepFreeSpaceMark(column, maps, page);
    return {page, static_cast<std::uint8_t>(*slot)};
}

std::uint32_t LongValueWriter::newPage(const ColumnDefinition& column, const LongValueMaps& maps) {
    const std::uint32_t page =
        plan_.append(DataPageEditor::emptyPage(layout_, kLongValuePageMarker));
    markPage(layout_, plan_, kGlobalUsageMap, page, false, true, "the file's global usage map");
    markPage(layout_, plan_, maps.ownedPages, page, true, false,
             columnName(column) + "'s map of long-value pages");
    roomyPages_.push_back(page);
    freeMarked_[page] = false;
    return page;
}

void LongValueWriter::keepFreeSpaceMark(const ColumnDefinition& column, const LongValueMaps& maps,
                                        std::uint32_t page) {
    if (maps.freeSpacePages.page == 0) return;
    const bool roomy = DataPageView(layout_, plan_.read(page), page).freeSpace() >= kWorthOffering;
    bool& marked = freeMarked_[page];
    if (marked == roomy) return;
    markPage(layout_, plan_, maps.freeSpacePages, page, roomy, false,
             columnName(column) + "'s map of long-value pages with room");
    marked = roomy;
}

void LongValueWriter::release(const ColumnDefinition& column, Bytes field) {
    std::vector<RowPointer> rows;
    try {
        rows = longValueRows(field, [&](RowPointer at) {
            if (at.page >= plan_.pageCount() || !isLongValuePage(plan_.read(at.page))) {
                throw Error("a memo or OLE value names page " + std::to_string(at.page) +
                            ", which is not a long-value page");
            }
            const DataPageView page(layout_, plan_.read(at.page), at.page);
            page.requireSound();
            if (at.slot >= page.slotCount()) {
                throw Error("a memo or OLE value names slot " + std::to_string(at.slot) +
                            " of page " + std::to_string(at.page) + ", which has none");
            }
            return LongValueRowView{page.row(at.slot), page.flags(at.slot)};
        });
    } catch (const Error& e) {
        throw Error(columnName(column) +
                    ": the current value cannot be replaced safely: " + e.what());
    }
    static constexpr std::array<std::uint8_t, 1> kNothing{};
    for (const RowPointer at : rows) {
        DataPageEditor(layout_, plan_.edit(at.page), at.page)
            .replace(at.slot, std::span(kNothing.data(), 0), kRowReleased);
        if (std::find(roomyPages_.begin(), roomyPages_.end(), at.page) == roomyPages_.end()) {
            roomyPages_.push_back(at.page);
        }
    }
    offerFreedRoom(column, rows);
}

// Pages that now have room go back into the free-space map where it can take them; where it
// cannot (an inline map out of range or without room to grow), the room simply stays unused.
void LongValueWriter::offerFreedRoom(const ColumnDefinition& column,
                                     const std::vector<RowPointer>& rows) {
    const auto maps = std::find_if(
        table_.longValueMaps.begin(), table_.longValueMaps.end(),
        [&](const LongValueMaps& m) { return m.columnNumber == column.column.number; });
    if (maps == table_.longValueMaps.end() || maps->freeSpacePages.page == 0) return;
    std::vector<std::uint32_t> offered;
    try {
        offered = readUsageMap(pager_, layout_, maps->freeSpacePages);
    } catch (const Error&) {
        return;
    }
    for (const RowPointer at : rows) {
        if (std::binary_search(offered.begin(), offered.end(), at.page)) {
            freeMarked_.try_emplace(at.page, true);
        }
        if (freeMarked_.count(at.page) != 0) continue;
        if (DataPageView(layout_, plan_.read(at.page), at.page).freeSpace() < kWorthOffering)
            continue;
        // Tried on a copy first, so that a refusal leaves nothing half done in the plan.
        PagePlan trial = plan_;
        try {
            markPage(layout_, trial, maps->freeSpacePages, at.page, true, false, "");
        } catch (const Error&) {
            freeMarked_[at.page] = false;
            continue;
        }
        markPage(layout_, plan_, maps->freeSpacePages, at.page, true, false,
                 columnName(column) + "'s map of long-value pages with room");
        freeMarked_[at.page] = true;
    }
}

}  // namespace jet
