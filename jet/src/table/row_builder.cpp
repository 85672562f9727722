/*
 * Rebuilds a stored row with new values for some columns. A single change to a variable column of
 * a Jet 4 row is tried first as a direct copy around the replaced bytes. Other changes take the
 * general path: split() cuts the row into fixed area, variable values and null mask, rebuild()
 * widens and edits those pieces, and joinJet4() or joinJet3() writes them out with a fresh
 * trailer. Both paths leave the row in `out_` and end in checkedSize(), which enforces the size
 * limit.
 */
#include "table/row_builder.h"

#include <algorithm>

namespace jet {
namespace {

// Bits run from the low end of each byte: column 10 is bit 2 of byte 1, flag 0x04. There is no
// bounds check, so the mask must already be long enough for the column.
void setBit(std::uint8_t* mask, int bit, bool on) {
    const auto byte = static_cast<std::size_t>(bit / 8);
    const auto flag = static_cast<std::uint8_t>(1u << (bit % 8));
    mask[byte] = on ? (mask[byte] | flag) : (mask[byte] & ~flag);
}

void append(std::vector<std::uint8_t>& out, Bytes bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The declared count may be lower than a column's number requires, so the larger one wins: a count
// of 5 with a highest number of 7 gives 8.
int fullColumnCount(const TableDefinition& table) {
    int count = table.maxColumns;
    for (const ColumnDefinition& c : table.columns) count = std::max(count, c.column.number + 1);
    return count;
}

// The end of the furthest fixed column: one at offset 4 with 8 bytes gives at least 12. Booleans
// are skipped because their value lives in the null mask and takes no room here.
std::size_t fullFixedSize(const TableDefinition& table) {
    std::size_t size = 0;
    for (const ColumnDefinition& c : table.columns) {
        if (!c.column.fixedLength || c.column.type == ColumnType::Boolean) continue;
        size = std::max(size, static_cast<std::size_t>(c.fixedOffset) + fixedFieldSize(c));
    }
    return size;
}

// Writes a Jet 4 row in place: bytes, and 16-bit values little-endian, one after another.
struct RowCursor {
    // The next byte to write. It moves on without a bounds check, so the buffer must be sized for
    // the whole row beforehand.
    std::uint8_t* at;
    void put(Bytes bytes) { at = std::copy(bytes.begin(), bytes.end(), at); }
    void put16(std::size_t value) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at += 2;
    }
};

std::size_t fullVarCount(const TableDefinition& table) {
    auto count = static_cast<std::size_t>(table.varColumnCount);
    for (const ColumnDefinition& c : table.columns) {
        if (!c.column.fixedLength)
            count = std::max(count, static_cast<std::size_t>(c.varIndex) + 1);
    }
    return count;
}

}  // namespace

bool RowRebuilder::replaceOneVariable(Bytes stored, const EncodedChange& change,
                                      std::size_t minimumSize) {
    const ColumnDefinition& column = *change.column;
    // A new length in a Jet 3 row can also change the jump table, which this path does not build.
    if (layout_.format == Format::Jet3 || column.column.fixedLength ||
        column.column.type == ColumnType::Boolean || !hasVariablePart(table_)) {
        return false;
    }
    parseRowInto(layout_, stored, true, parsed_);
    const RowLayout& row = parsed_;
    const auto varCount = static_cast<std::size_t>(std::max(row.varCount(), 0));
    const auto replaced = static_cast<std::size_t>(column.varIndex);
    // The row may predate the column or have a shorter offset table. Nothing has been written to
    // `out_` yet, so the general path can start over and grow the row.
    if (column.column.number >= row.columnCount || replaced >= varCount) return false;
    // The same faults as split() finds, in its order.
    const std::size_t varsStart = row.varOffsets[0];
    // These bounds also keep the unsigned subtraction for `fixedSize` below from wrapping around.
    if (varsStart < row.fixedStart || varsStart > row.trailerStart) {
        throw Error("a row's variable data starts outside the row");
    }
    for (std::size_t i = 0; i < varCount; ++i) row.varField(static_cast<int>(i));

    const Bytes value(change.value.bytes);
    const std::size_t oldStart = row.varOffsets[replaced];
    const std::size_t oldEnd = row.varOffsets[replaced + 1];
    const std::size_t varsEnd = row.varOffsets[varCount];
    const std::size_t fixedSize = varsStart - row.fixedStart;
    // Also the offset at which the variable data ends. With 8 fixed bytes, 20 variable bytes and a
    // 5-byte value replaced by 9 bytes: 2 + 8 + 20 - 5 + 9 = 34.
    const std::size_t data =
        2 + fixedSize + (varsEnd - varsStart) - (oldEnd - oldStart) + value.size();
    const std::size_t maskSize = (static_cast<std::size_t>(row.columnCount) + 7) / 8;
    // End-of-data offset, one offset per variable column, their count and the null mask: 3
    // variable columns out of 10 columns take 2 + 6 + 2 + 2 = 12 bytes.
    const std::size_t trailer = 2 + 2 * varCount + 2 + maskSize;
    const std::size_t size = std::max(data + trailer, minimumSize);
    out_.assign(size, 0);
    RowCursor cursor{out_.data()};
    cursor.put16(static_cast<std::size_t>(row.columnCount));
    // One copy takes the fixed area and the variable columns before the replaced one, since they
    // lie side by side.
    cursor.put(stored.subspan(row.fixedStart, oldStart - row.fixedStart));
    cursor.put(value);
    cursor.put(stored.subspan(oldEnd, varsEnd - oldEnd));
    // Padding goes between data and trailer, because the parser finds the trailer by counting back
    // from the row's end.
    cursor.at = out_.data() + (size - trailer);
    cursor.put16(data);
    // Offsets go last column first; those past the replaced column shift by its change in size.
    const std::size_t base = 2 + fixedSize;
    // In the example above, a column after the replaced one that began at 20 now begins at 20 - 5
    // + 9 = 24.
    for (std::size_t i = varCount; i-- > 0;) {
        std::size_t offset = base + (row.varOffsets[i] - varsStart);
        if (i > replaced) offset = offset - (oldEnd - oldStart) + value.size();
        cursor.put16(offset);
    }
    cursor.put16(varCount);
    const Bytes mask = stored.subspan(row.nullMaskStart);
    std::copy_n(mask.begin(), std::min(mask.size(), maskSize), cursor.at);
    setBit(cursor.at, column.column.number, change.value.present);
    return true;
}

// `vars_` holds views into `stored`, not copies, so those bytes must stay unchanged until the row
// has been joined.
void RowRebuilder::split(Bytes stored) {
    hasVarTable_ = hasVariablePart(table_);
    parseRowInto(layout_, stored, hasVarTable_, parsed_);
    const RowLayout& row = parsed_;
    columnCount_ = row.columnCount;
    // The fixed area ends where variable column 0 begins. With no variable columns in the row, the
    // sole offset marks the end; in a table without a variable part, the null mask does.
    const std::size_t fixedEnd =
        hasVarTable_ ? (row.varCount() > 0 ? row.varOffsets[0] : row.varOffsets.back())
                     : row.nullMaskStart;
    if (fixedEnd < row.fixedStart || fixedEnd > row.trailerStart) {
        throw Error("a row's variable data starts outside the row");
    }
    fixed_.assign(stored.begin() + std::ptrdiff_t(row.fixedStart),
                  stored.begin() + std::ptrdiff_t(fixedEnd));
    vars_.clear();
    for (int i = 0; i < row.varCount(); ++i) vars_.push_back(row.varField(i));
    nullMask_.assign(stored.begin() + std::ptrdiff_t(row.nullMaskStart), stored.end());
}

// Sized once and written in place: padding, where the row needs it, stays zero.
void RowRebuilder::joinJet4(std::size_t minimumSize) {
    std::size_t data = 2 + fixed_.size();
    if (hasVarTable_) {
        for (const Bytes var : vars_) data += var.size();
    }
    const std::size_t trailer =
        hasVarTable_ ? 2 + 2 * vars_.size() + 2 + nullMask_.size() : nullMask_.size();
    const std::size_t size = std::max(data + trailer, minimumSize);
    out_.assign(size, 0);
    RowCursor cursor{out_.data()};
    cursor.put16(static_cast<std::size_t>(columnCount_));
    cursor.put(fixed_);
    offsets_.clear();
    if (hasVarTable_) {
        for (const Bytes var : vars_) {
            // Offsets count from the start of the row, so the first one includes the 2-byte column
            // count.
            offsets_.push_back(static_cast<std::size_t>(cursor.at - out_.data()));
            cursor.put(var);
        }
    }
    cursor.at = out_.data() + (size - trailer);
    if (hasVarTable_) {
        cursor.put16(data);  // the end of the variable data
        for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it) cursor.put16(*it);
        cursor.put16(vars_.size());
    }
    cursor.put(nullMask_);
}

// Jet 3 offsets are one byte; a jump table names, for each 256-byte boundary the row crosses,
// the first variable column at or past it. A boundary crossed only by the trailer gets 0xFF.
void RowRebuilder::joinJet3() {
    std::vector<std::uint8_t>& out = out_;
    out.clear();
    // Reserved first: GCC 12 at -O3 takes the insert after a push_back onto an empty vector for
    // a write out of bounds (-Warray-bounds).
    out.reserve(1 + fixed_.size() + nullMask_.size());
    out.push_back(static_cast<std::uint8_t>(columnCount_));
    append(out, fixed_);
    if (!hasVarTable_) {
        append(out, nullMask_);
        return;
    }
    offsets_.clear();
    for (const Bytes var : vars_) {
        offsets_.push_back(out.size());
        append(out, var);
    }
    offsets_.push_back(out.size());  // the end of the data
    const std::size_t fixedTrailer = offsets_.size() + 1 + nullMask_.size();
    // The jump table lengthens the row and so can add a boundary itself; the loop stops when both
    // agree. Data and trailer of 257 bytes need one jump: (257 + 1 - 1) / 256 = 1. The parser
    // derives the same number from the row's length.
    std::size_t jumps = 0;
    while ((out.size() + fixedTrailer + jumps - 1) / 256 != jumps) ++jumps;
    for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it) {
        out.push_back(static_cast<std::uint8_t>(*it & 0xFF));
    }
    std::vector<std::uint8_t> jumpTable(jumps, 0xFF);
    for (std::size_t j = 0; j < jumps; ++j) {
        const std::size_t boundary = 256 * (j + 1);
        // For offsets 100, 240 and 300, entry 0 becomes 2: the reader adds 256 from index 2 on,
        // turning the stored byte 44 back into 300.
        for (std::size_t i = 0; i < offsets_.size(); ++i) {
            if (offsets_[i] >= boundary) {
                jumpTable[j] = static_cast<std::uint8_t>(i);
                break;
            }
        }
    }
    // Entry 0 sits just below the variable column count.
    out.insert(out.end(), jumpTable.rbegin(), jumpTable.rend());
    out.push_back(static_cast<std::uint8_t>(vars_.size()));
    append(out, nullMask_);
}

std::size_t maxRowSize(const FormatLayout& layout) {
    return layout.format == Format::Jet3 ? 2012 : 4060;
}

// `stored` must not be the result of an earlier call: `out_` is overwritten while pieces of the
// stored row are still being read.
Bytes RowRebuilder::rebuild(Bytes stored, std::span<const EncodedChange> changes,
                            std::size_t minimumSize) {
    if (changes.size() == 1 && replaceOneVariable(stored, changes.front(), minimumSize)) {
        return checkedSize();
    }
    split(stored);

    // A row that predates a changed column grows to the table's full width, so that the column
    // count it declares and its offset table agree: the columns it lacked are NULL.
    int neededColumns = columnCount_;
    std::size_t neededVars = vars_.size();
    for (const EncodedChange& change : changes) {
        if (change.column->column.number >= columnCount_) {
            neededColumns = fullColumnCount(table_);
            if (hasVarTable_) neededVars = std::max(neededVars, fullVarCount(table_));
            fixed_.resize(std::max(fixed_.size(), fullFixedSize(table_)), 0);
        }
    }
    // Even a row that already counts the column may have too short an offset table for it.
    for (const EncodedChange& change : changes) {
        if (!change.column->column.fixedLength) {
            neededVars =
                std::max(neededVars, static_cast<std::size_t>(change.column->varIndex) + 1);
        }
    }
    // The column count is stored in one byte in Jet 3 and in two in Jet 4.
    const int columnLimit = layout_.format == Format::Jet3 ? 255 : 0xFFFF;
    if (neededColumns > columnLimit) throw Error("a row cannot hold that many columns");
    columnCount_ = neededColumns;
    // Added bytes are zero, which marks the new columns NULL. `neededColumns` and `neededVars`
    // start from the row's own counts, so neither resize drops a column.
    nullMask_.resize((static_cast<std::size_t>(neededColumns) + 7) / 8, 0);
    vars_.resize(neededVars);

    for (const EncodedChange& change : changes) {
        const ColumnDefinition& column = *change.column;
        const Column& c = column.column;
        setBit(nullMask_.data(), c.number, change.value.present);
        if (c.type == ColumnType::Boolean) continue;
        if (!c.fixedLength) {
            vars_[static_cast<std::size_t>(column.varIndex)] = Bytes(change.value.bytes);
            continue;
        }
        const std::size_t size = fixedFieldSize(column);
        const auto offset = static_cast<std::size_t>(column.fixedOffset);
        if (fixed_.size() < offset + size) fixed_.resize(offset + size, 0);
        // Cleared first so that a NULL or a shorter value leaves none of the old bytes behind.
        std::fill_n(fixed_.begin() + std::ptrdiff_t(offset), size, 0);
        if (change.value.present) {
            // Fixed-length text shorter than the column: the rest stays zero.
            const std::size_t n = std::min(size, change.value.bytes.size());
            std::copy_n(change.value.bytes.begin(), n, fixed_.begin() + std::ptrdiff_t(offset));
        }
    }

    if (layout_.format == Format::Jet3) {
        joinJet3();
    } else {
        joinJet4(minimumSize);
    }
    return checkedSize();
}

// The size includes any padding, so a `minimumSize` above the limit is refused too.
Bytes RowRebuilder::checkedSize() const {
    if (out_.size() > maxRowSize(layout_)) {
        throw Error("the row would take " + std::to_string(out_.size()) +
                    " bytes; a row holds at most " + std::to_string(maxRowSize(layout_)));
    }
    return out_;
}

}  // namespace jet
