#include "table/row_builder.h"

#include <algorithm>

namespace jet {
namespace {

struct RowParts {
    int columnCount = 0;
    std::vector<std::uint8_t> fixed;  // the fixed area
    std::vector<Bytes> vars;          // by variable table index
    std::vector<std::uint8_t> nullMask;
};

RowParts split(const FormatLayout& layout, const TableDefinition& table, Bytes stored) {
    const bool hasVarTable = hasVariablePart(table);
    const RowLayout row = parseRow(layout, stored, hasVarTable);
    RowParts parts;
    parts.columnCount = row.columnCount;
    const std::size_t fixedEnd =
        hasVarTable ? (row.varCount() > 0 ? row.varOffsets[0] : row.varOffsets.back())
                    : row.nullMaskStart;
    if (fixedEnd < row.fixedStart || fixedEnd > row.trailerStart) {
        throw Error("a row's variable data starts outside the row");
    }
    parts.fixed.assign(stored.begin() + std::ptrdiff_t(row.fixedStart),
                       stored.begin() + std::ptrdiff_t(fixedEnd));
    for (int i = 0; i < row.varCount(); ++i) {
        parts.vars.push_back(row.varField(i));
    }
    parts.nullMask.assign(stored.begin() + std::ptrdiff_t(row.nullMaskStart), stored.end());
    return parts;
}

void setBit(std::vector<std::uint8_t>& mask, int bit, bool on) {
    const auto byte = static_cast<std::size_t>(bit / 8);
    const auto flag = static_cast<std::uint8_t>(1u << (bit % 8));
    mask[byte] = on ? (mask[byte] | flag) : (mask[byte] & ~flag);
}

void put16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> joinJet4(const RowParts& parts, bool hasVarTable,
                                   std::size_t minimumSize) {
    std::vector<std::uint8_t> out;
    out.reserve(std::max<std::size_t>(minimumSize, 64));
    put16(out, static_cast<std::size_t>(parts.columnCount));
    out.insert(out.end(), parts.fixed.begin(), parts.fixed.end());
    if (!hasVarTable) {
        const std::size_t size = out.size() + parts.nullMask.size();
        if (size < minimumSize) out.resize(out.size() + minimumSize - size, 0);
        out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
        return out;
    }
    std::vector<std::size_t> offsets;
    for (const auto& var : parts.vars) {
        offsets.push_back(out.size());
        out.insert(out.end(), var.begin(), var.end());
    }
    const std::size_t eod = out.size();
    const std::size_t trailer = 2 + 2 * parts.vars.size() + 2 + parts.nullMask.size();
    if (out.size() + trailer < minimumSize) out.resize(minimumSize - trailer, 0);
    put16(out, eod);
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) put16(out, *it);
    put16(out, parts.vars.size());
    out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
    return out;
}

// Jet 3 offsets are one byte; a jump table names, for each 256-byte boundary the row crosses,
// the first variable column at or past it. A boundary crossed only by the trailer gets 0xFF.
std::vector<std::uint8_t> joinJet3(const RowParts& parts, bool hasVarTable) {
    std::vector<std::uint8_t> out;
    // Reserved first: GCC 12 at -O3 takes the insert after a push_back onto an empty vector for
    // a write out of bounds (-Warray-bounds).
    out.reserve(1 + parts.fixed.size() + parts.nullMask.size());
    out.push_back(static_cast<std::uint8_t>(parts.columnCount));
    out.insert(out.end(), parts.fixed.begin(), parts.fixed.end());
    if (!hasVarTable) {
        out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
        return out;
    }
    std::vector<std::size_t> offsets;
    for (const auto& var : parts.vars) {
        offsets.push_back(out.size());
        out.insert(out.end(), var.begin(), var.end());
    }
    offsets.push_back(out.size());  // the end of the data
    const std::size_t fixedTrailer = offsets.size() + 1 + parts.nullMask.size();
    std::size_t jumps = 0;
    while ((out.size() + fixedTrailer + jumps - 1) / 256 != jumps) ++jumps;
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        out.push_back(static_cast<std::uint8_t>(*it & 0xFF));
    }
    std::vector<std::uint8_t> jumpTable(jumps, 0xFF);
    for (std::size_t j = 0; j < jumps; ++j) {
        const std::size_t boundary = 256 * (j + 1);
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] >= boundary) {
                jumpTable[j] = static_cast<std::uint8_t>(i);
                break;
            }
        }
    }
    // Entry 0 sits just below the variable column count.
    out.insert(out.end(), jumpTable.rbegin(), jumpTable.rend());
    out.push_back(static_cast<std::uint8_t>(parts.vars.size()));
    out.insert(out.end(), parts.nullMask.begin(), parts.nullMask.end());
    return out;
}

int fullColumnCount(const TableDefinition& table) {
    int count = table.maxColumns;
    for (const ColumnDefinition& c : table.columns) count = std::max(count, c.column.number + 1);
    return count;
}

std::size_t fullFixedSize(const TableDefinition& table) {
    std::size_t size = 0;
    for (const ColumnDefinition& c : table.columns) {
        if (!c.column.fixedLength || c.column.type == ColumnType::Boolean) continue;
        size = std::max(size, static_cast<std::size_t>(c.fixedOffset) + fixedFieldSize(c));
    }
    return size;
}

std::size_t fullVarCount(const TableDefinition& table) {
    auto count = static_cast<std::size_t>(table.varColumnCount);
    for (const ColumnDefinition& c : table.columns) {
        if (!c.column.fixedLength)
            count = std::max(count, static_cast<std::size_t>(c.varIndex) + 1);
    }
    return count;
}

}  // namespace

std::size_t maxRowSize(const FormatLayout& layout) {
    return layout.format == Format::Jet3 ? 2012 : 4060;
}

std::vector<std::uint8_t> rebuildRow(const FormatLayout& layout, const TableDefinition& table,
                                     Bytes stored, std::span<const EncodedChange> changes,
                                     std::size_t minimumSize) {
    RowParts parts = split(layout, table, stored);
    const bool hasVarTable = hasVariablePart(table);

    // A row that predates a changed column grows to the table's full width, so that the column
    // count it declares and its offset table agree: the columns it lacked are NULL.
    int neededColumns = parts.columnCount;
    std::size_t neededVars = parts.vars.size();
    for (const EncodedChange& change : changes) {
        if (change.column->column.number >= parts.columnCount) {
            neededColumns = fullColumnCount(table);
            if (hasVarTable) neededVars = std::max(neededVars, fullVarCount(table));
            parts.fixed.resize(std::max(parts.fixed.size(), fullFixedSize(table)), 0);
        }
    }
    for (const EncodedChange& change : changes) {
        if (!change.column->column.fixedLength) {
            neededVars =
                std::max(neededVars, static_cast<std::size_t>(change.column->varIndex) + 1);
        }
    }
    const int columnLimit = layout.format == Format::Jet3 ? 255 : 0xFFFF;
    if (neededColumns > columnLimit) throw Error("a row cannot hold that many columns");
    parts.columnCount = neededColumns;
    parts.nullMask.resize((static_cast<std::size_t>(neededColumns) + 7) / 8, 0);
    parts.vars.resize(neededVars);

    for (const EncodedChange& change : changes) {
        const ColumnDefinition& column = *change.column;
        const Column& c = column.column;
        setBit(parts.nullMask, c.number, change.value.present);
        if (c.type == ColumnType::Boolean) continue;
        if (!c.fixedLength) {
            parts.vars[static_cast<std::size_t>(column.varIndex)] = Bytes(change.value.bytes);
            continue;
        }
        const std::size_t size = fixedFieldSize(column);
        const auto offset = static_cast<std::size_t>(column.fixedOffset);
        if (parts.fixed.size() < offset + size) parts.fixed.resize(offset + size, 0);
        std::fill_n(parts.fixed.begin() + std::ptrdiff_t(offset), size, 0);
        if (change.value.present) {
            // Fixed-length text shorter than the column: the rest stays zero.
            const std::size_t n = std::min(size, change.value.bytes.size());
            std::copy_n(change.value.bytes.begin(), n,
                        parts.fixed.begin() + std::ptrdiff_t(offset));
        }
    }

    std::vector<std::uint8_t> row = layout.format == Format::Jet3
                                        ? joinJet3(parts, hasVarTable)
                                        : joinJet4(parts, hasVarTable, minimumSize);
    if (row.size() > maxRowSize(layout)) {
        throw Error("the row would take " + std::to_string(row.size()) +
                    " bytes; a row holds at most " + std::to_string(maxRowSize(layout)));
    }
    return row;
}

}  // namespace jet
