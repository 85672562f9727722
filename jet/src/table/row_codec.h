#pragma once

#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "table/table_definition.h"

namespace jet {

// The parsed layout of one stored row. Offsets are relative to the row's first byte.
//
// Jet 4: column count (2), fixed area, variable data, end-of-data offset (2), variable offsets
// (2 each, last column first), variable column count (2), null mask. Jet 3 uses one byte for
// the counts and offsets and adds a jump table for rows of 256 bytes and more. Rows of a table
// without variable columns end at the fixed area: no offsets, no count, only the null mask.
struct RowLayout {
    Bytes row;
    int columnCount = 0;         // as stored; columns added later are NULL in older rows
    std::size_t fixedStart = 0;  // first byte of the fixed area
    std::size_t nullMaskStart = 0;
    // varCount + 1 entries: the start of each variable column, then the end of variable data.
    std::vector<std::size_t> varOffsets;
    std::size_t trailerStart = 0;         // first byte after the variable data area's end
    std::vector<std::uint8_t> jumpTable;  // Jet 3 only: first variable column past each 256

    int varCount() const { return static_cast<int>(varOffsets.size()) - 1; }
    // The null mask bit of a col_num: set means a value is present (for yes/no: true).
    bool present(int columnNumber) const;
    Bytes fixedField(std::size_t offset, std::size_t size) const;
    Bytes varField(int varIndex) const;
};

// `variablePart`: the row's table has variable columns (hasVariablePart of its definition).
RowLayout parseRow(const FormatLayout& layout, Bytes row, bool variablePart);
// The same into an existing layout, reusing its buffers (scans parse one row after another).
void parseRowInto(const FormatLayout& layout, Bytes row, bool variablePart, RowLayout& into);

// Stored size of a fixed-width type; 0 for types whose size the column gives.
std::size_t fixedTypeSize(ColumnType type);

// The stored bytes of one column in a row; NULL when absent.
struct Field {
    bool null = true;
    Bytes bytes;
};
Field columnField(const RowLayout& row, const ColumnDefinition& column);

// The bytes a fixed-length column takes in a row's fixed area.
std::size_t fixedFieldSize(const ColumnDefinition& column);

// Decimal digits of a NUMERIC's 17 stored bytes (a sign byte, then a 128-bit magnitude kept as
// four little-endian 32-bit words, most significant first).
std::string numericDigits(Bytes stored, int scale);
// The same of a magnitude, `scale` digits after the point; no "-" on zero.
std::string decimalDigits(unsigned __int128 magnitude, int scale, bool negative);

}  // namespace jet
