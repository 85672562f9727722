#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/layout.h"
#include "format/page_format.h"
#include "io/pager.h"
#include "table/text_codec.h"

namespace jet {

struct ColumnDefinition {
    Column column;
    int varIndex = 0;     // slot in a row's variable offset table
    int fixedOffset = 0;  // offset in a row's fixed area
    std::uint8_t flags = 0;
    SortOrder sortOrder;      // text columns
    bool calculated = false;  // its value is computed by Access from an expression
    // A calculated column's value type (its ResultType property; Binary when unknown); the
    // definition's own type says how the row stores it.
    ColumnType calculatedType = ColumnType::Binary;
};

struct RealIndexDefinition {
    struct KeyColumn {
        int columnNumber = 0;  // col_num
        bool ascending = true;
    };
    std::vector<KeyColumn> columns;
    RowPointer usageMap;
    std::uint32_t firstPage = 0;
    std::uint8_t flags = 0;  // IndexFlag
};

// Where a memo or OLE column's long-value (LVAL) pages are listed. A map whose pointer names
// page 0 is absent.
struct LongValueMaps {
    int columnNumber = 0;  // col_num
    RowPointer ownedPages;
    RowPointer freeSpacePages;
};

struct LogicalIndexDefinition {
    std::string name;
    int indexNumber = 0;
    int realIndex = 0;
    std::uint8_t type = 0;  // 1 primary key, 2 foreign key reference
};

// A parsed table definition (TDEF) with its continuation pages.
struct TableDefinition {
    std::uint32_t page = 0;
    std::vector<std::uint32_t> pages;  // the TDEF page and its continuations, in chain order
    std::uint32_t rowCount = 0;
    std::uint32_t nextAutonumber = 0;
    std::uint8_t tableType = 0;
    int maxColumns = 0;
    int varColumnCount = 0;
    RowPointer ownedPages;
    RowPointer freeSpacePages;
    std::vector<ColumnDefinition> columns;  // by col_num
    std::vector<RealIndexDefinition> realIndexes;
    std::vector<LogicalIndexDefinition> logicalIndexes;
    std::vector<LongValueMaps> longValueMaps;
};

// Whether the table's rows carry variable-column offsets and count: only when it has variable
// columns (Jet 3 and Jet 4 alike).
bool hasVariablePart(const TableDefinition& definition);

TableDefinition readTableDefinition(Pager& pager, const FormatLayout& layout, TextCodec& text,
                                    std::uint32_t page);

// A real index's name, as errors give it: a logical index using it, else "#" and its number.
std::string realIndexName(const TableDefinition& definition, std::size_t real);

// The public index list, key columns as positions in `definition.columns`.
std::vector<Index> publicIndexes(const TableDefinition& definition);

}  // namespace jet
