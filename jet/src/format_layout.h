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
    Format::Jet3, 2048, 12, 16, 20,    21, 23, 25, 27, 31, 35, 39, 43, 8, 18, 1, 3,  9, 9,
    10,           13,   14, 16, false, 1,  39, 0,  30, 34, 38, 20, 0,  4, 19, 8, 10, 1,
};

inline constexpr FormatLayout kJet4Layout{
    Format::Jet4, 4096, 16, 20, 40,   41, 43, 45, 47, 51, 55, 59, 63, 12, 25, 5,  7,  11, 11,
    12,           15,   21, 23, true, 2,  52, 4,  34, 38, 42, 28, 4,  8,  23, 12, 14, 2,
};

}  // namespace jet
