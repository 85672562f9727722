#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "format/layout.h"
#include "io/page_plan.h"
#include "table/table_definition.h"

namespace jet {

// Places memo and OLE data as Access does, within one plan: up to 64 bytes in the row itself;
// longer data in one row of a long-value (LVAL) page when it fits one, else in a chain of such
// rows, each starting with the pointer to the next. Rows go on the column's LVAL pages with
// room, else on new ones, the global and the column's usage maps kept up to date.
class LongValueWriter {
  public:
    LongValueWriter(const FormatLayout& layout, Pager& pager, PagePlan& plan,
                    const TableDefinition& table);

    // The field a row holds for `data`: the 12-byte header, then the data when kept inline.
    std::vector<std::uint8_t> store(const ColumnDefinition& column, Bytes data);
    // Marks deleted the LVAL rows a stored field names, their bytes given back to the page.
    // Error, planning nothing more, when those rows are not where and what the field says.
    void release(const ColumnDefinition& column, Bytes field);

  private:
    const LongValueMaps& mapsFor(const ColumnDefinition& column) const;
    RowPointer placeRow(const ColumnDefinition& column, const LongValueMaps& maps,
                        std::span<const std::uint8_t> row, bool chained);
    bool takes(std::uint32_t page, std::size_t rowSize, bool chained);
    std::uint32_t newPage(const ColumnDefinition& column, const LongValueMaps& maps);
    void offerFreedRoom(const ColumnDefinition& column, const std::vector<RowPointer>& rows);
    void keepFreeSpaceMark(const ColumnDefinition& column, const LongValueMaps& maps,
                           std::uint32_t page);

    const FormatLayout& layout_;
    Pager& pager_;
    PagePlan& plan_;
    const TableDefinition& table_;
    // Pages this plan added or gave room back on, tried first; and whether each page it touched
    // is marked in the free-space map.
    std::vector<std::uint32_t> roomyPages_;
    std::map<std::uint32_t, bool> freeMarked_;
};

// The longest row an LVAL page takes; longer data goes in a chain.
std::size_t maxLongValueRow(const FormatLayout& layout);

}  // namespace jet
