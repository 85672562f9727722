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
    bool present(int columnNumber) const {
        // One comparison, unsigned: a negative number is as absent as one past the count.
        if (static_cast<unsigned>(columnNumber) >= static_cast<unsigned>(columnCount)) return false;
        return (row[nullMaskStart + static_cast<std::size_t>(columnNumber) / 8] >>
                (columnNumber % 8)) &
               1;
    }
    // Inline, with the errors out of line: a scan reads every field of every row.
    Bytes fixedField(std::size_t offset, std::size_t size) const {
        const std::size_t start = fixedStart + offset;
        if (start + size > nullMaskStart) failFixedField(start, size);
        return Bytes(row.data() + start, size);  // inside the row, just checked
    }
    Bytes varField(int varIndex) const {
        const std::size_t start = varOffsets[static_cast<std::size_t>(varIndex)];
        const std::size_t end = varOffsets[static_cast<std::size_t>(varIndex) + 1];
        if (start < fixedStart || start > end || end > trailerStart) failVarField(start, end);
        return Bytes(row.data() + start, end - start);  // inside the row, just checked
    }

  private:
    [[noreturn]] void failFixedField(std::size_t start, std::size_t size) const;
    [[noreturn]] void failVarField(std::size_t start, std::size_t end) const;
};

// `variablePart`: the row's table has variable columns (hasVariablePart of its definition).
RowLayout parseRow(const FormatLayout& layout, Bytes row, bool variablePart);
// The same into an existing layout, reusing its buffers (scans parse one row after another).
void parseRowInto(const FormatLayout& layout, Bytes row, bool variablePart, RowLayout& into);

// Stored size of a fixed-width type; 0 for types whose size the column gives.
constexpr std::size_t fixedTypeSize(ColumnType type) {
    switch (type) {
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
        case ColumnType::Single:
        case ColumnType::Complex:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::BigInt:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        case ColumnType::ExtendedDateTime:
            return 42;
        default:  // yes/no lives in the null mask; the others' size is the column's
            return 0;
    }
}

// The stored bytes of one column in a row; NULL when absent.
struct Field {
    bool null = true;
    Bytes bytes;
};
// The bytes a fixed-length column takes in a row's fixed area.
inline std::size_t fixedFieldSize(const ColumnDefinition& column) {
    // A calculated value carries a header before the value of its type: the column's length
    // holds both.
    const std::size_t size = column.calculated ? 0 : fixedTypeSize(column.column.type);
    return size != 0 ? size : static_cast<std::size_t>(column.column.size);
}

// Forced inline: a scan reads every column of every row through it, and compilers judged it
// too large for that.
[[gnu::always_inline]] inline Field columnField(const RowLayout& row,
                                                const ColumnDefinition& column) {
    const Column& c = column.column;
    if (!row.present(c.number)) return {};
    if (c.fixedLength) return {false, row.fixedField(column.fixedOffset, fixedFieldSize(column))};
    if (column.varIndex >= row.varCount()) return {};
    return {false, row.varField(column.varIndex)};
}

// Decimal digits of a NUMERIC's 17 stored bytes (a sign byte, then a 128-bit magnitude kept as
// four little-endian 32-bit words, most significant first).
std::string numericDigits(Bytes stored, int scale);
// The same of a magnitude, `scale` digits after the point; no "-" on zero.
std::string decimalDigits(unsigned __int128 magnitude, int scale, bool negative);

}  // namespace jet
