#pragma once

#include <cstddef>

#include "jet/database.h"

namespace jet {

// Where things sit in the pages of one file format. Jet 4 and ACE share a layout.
struct FormatLayout {
    Format format;
    std::size_t pageSize;

    // Table definition (offsets in the joined buffer).
    std::size_t tdefRowCount, tdefAutonumber, tdefTableType, tdefMaxColumns, tdefVarColumnCount,
        tdefColumnCount, tdefLogicalIndexCount, tdefRealIndexCount, tdefOwnedPages, tdefFreePages,
        tdefBlocksStart;
    std::size_t realIndexStatSize;

    // Column descriptor.
    std::size_t columnSize, columnNumber, columnVarIndex, columnSortOrder, columnPrecision,
        columnScale, columnFlags, columnFixedOffset, columnLength;
    bool hasExtraColumnFlags;    // Jet 4: byte after the flags
    std::size_t nameLengthSize;  // column and index names: 1 (Jet 3) or 2 bytes (Jet 4)

    // Real index block.
    std::size_t realIndexSize, realIndexColumns, realIndexUsageMap, realIndexFirstPage,
        realIndexFlags;
    // Logical index block.
    std::size_t logicalIndexSize, logicalIndexNumber, logicalIndexRealIndex, logicalIndexType;

    // Data page.
    std::size_t dataRowCount, dataRowOffsets;

    // Row: width of the column count, variable offsets and variable column count.
    std::size_t rowFieldSize;

    std::size_t maxRowsPerPage() const { return (pageSize - dataRowOffsets) / 2; }
};

inline constexpr FormatLayout kJet3Layout{
    .format = Format::Jet3,
    .pageSize = 2048,
    .tdefRowCount = 12,
    .tdefAutonumber = 16,
    .tdefTableType = 20,
    .tdefMaxColumns = 21,
    .tdefVarColumnCount = 23,
    .tdefColumnCount = 25,
    .tdefLogicalIndexCount = 27,
    .tdefRealIndexCount = 31,
    .tdefOwnedPages = 35,
    .tdefFreePages = 39,
    .tdefBlocksStart = 43,
    .realIndexStatSize = 8,
    .columnSize = 18,
    .columnNumber = 1,
    .columnVarIndex = 3,
    .columnSortOrder = 9,
    .columnPrecision = 9,
    .columnScale = 10,
    .columnFlags = 13,
    .columnFixedOffset = 14,
    .columnLength = 16,
    .hasExtraColumnFlags = false,
    .nameLengthSize = 1,
    .realIndexSize = 39,
    .realIndexColumns = 0,
    .realIndexUsageMap = 30,
    .realIndexFirstPage = 34,
    .realIndexFlags = 38,
    .logicalIndexSize = 20,
    .logicalIndexNumber = 0,
    .logicalIndexRealIndex = 4,
    .logicalIndexType = 19,
    .dataRowCount = 8,
    .dataRowOffsets = 10,
    .rowFieldSize = 1,
};

inline constexpr FormatLayout kJet4Layout{
    .format = Format::Jet4,
    .pageSize = 4096,
    .tdefRowCount = 16,
    .tdefAutonumber = 20,
    .tdefTableType = 40,
    .tdefMaxColumns = 41,
    .tdefVarColumnCount = 43,
    .tdefColumnCount = 45,
    .tdefLogicalIndexCount = 47,
    .tdefRealIndexCount = 51,
    .tdefOwnedPages = 55,
    .tdefFreePages = 59,
    .tdefBlocksStart = 63,
    .realIndexStatSize = 12,
    .columnSize = 25,
    .columnNumber = 5,
    .columnVarIndex = 7,
    .columnSortOrder = 11,
    .columnPrecision = 11,
    .columnScale = 12,
    .columnFlags = 15,
    .columnFixedOffset = 21,
    .columnLength = 23,
    .hasExtraColumnFlags = true,
    .nameLengthSize = 2,
    .realIndexSize = 52,
    .realIndexColumns = 4,
    .realIndexUsageMap = 34,
    .realIndexFirstPage = 38,
    .realIndexFlags = 46,
    .logicalIndexSize = 28,
    .logicalIndexNumber = 4,
    .logicalIndexRealIndex = 8,
    .logicalIndexType = 23,
    .dataRowCount = 12,
    .dataRowOffsets = 14,
    .rowFieldSize = 2,
};

}  // namespace jet
