#include "table/row_codec.h"

namespace jet {
namespace {

constexpr const char* kWhat = "a row";

void parseJet4Trailer(RowLayout& r) {
    const std::size_t n = r.row.size();
    r.columnCount = readU16(r.row, 0, kWhat);
    const std::size_t maskSize = (static_cast<std::size_t>(r.columnCount) + 7) / 8;
    if (n < 2 + maskSize + 2) throw Error("a row is too short for its null mask");
    r.nullMaskStart = n - maskSize;
    const std::size_t varCount = readU16(r.row, r.nullMaskStart - 2, kWhat);
    if (varCount == 0) {
        // Rows of tables without variable columns carry no end-of-data offset.
        r.trailerStart = r.nullMaskStart - 2;
        r.varOffsets = {r.trailerStart};
        return;
    }
    const std::size_t tableBytes = 2 * (varCount + 1);
    if (r.nullMaskStart - 2 < 2 + tableBytes) {
        throw Error("a row is too short for its " + std::to_string(varCount) + " variable columns");
    }
    r.trailerStart = r.nullMaskStart - 2 - tableBytes;
    r.varOffsets.resize(varCount + 1);
    for (std::size_t i = 0; i <= varCount; ++i) {
        r.varOffsets[i] = readU16(r.row, r.nullMaskStart - 4 - 2 * i, kWhat);
    }
}

void parseJet3Trailer(RowLayout& r) {
    const std::size_t n = r.row.size();
    r.columnCount = readU8(r.row, 0, kWhat);
    const std::size_t maskSize = (static_cast<std::size_t>(r.columnCount) + 7) / 8;
    if (n < 1 + maskSize + 1) throw Error("a row is too short for its null mask");
    r.nullMaskStart = n - maskSize;
    const std::size_t varCount = readU8(r.row, r.nullMaskStart - 1, kWhat);
    std::size_t jumps = (n - 1) / 256;
    if (varCount == 0 && jumps == 0) {
        r.trailerStart = r.nullMaskStart - 1;
        r.varOffsets = {r.trailerStart};
        return;
    }
    // Offsets sit below the jump table, the variable column count and the null mask.
    if (r.nullMaskStart - 1 < 1 + jumps + varCount + 1) {
        throw Error("a row is too short for its " + std::to_string(varCount) + " variable columns");
    }
    const std::size_t lastOffset = r.nullMaskStart - 2 - jumps;  // offset of variable column 0
    r.trailerStart = lastOffset - varCount;
    // The last jump entry is a placeholder when the offset table starts before that boundary.
    if (jumps > 0 && r.trailerStart / 256 < jumps) --jumps;
    r.jumpTable.resize(jumps);
    for (std::size_t j = 0; j < jumps; ++j) r.jumpTable[j] = r.row[r.nullMaskStart - 2 - j];
    r.varOffsets.resize(varCount + 1);
    std::size_t used = 0;
    for (std::size_t i = 0; i <= varCount; ++i) {
        while (used < jumps && r.jumpTable[used] <= i) ++used;
        r.varOffsets[i] = r.row[lastOffset - i] + 256 * used;
    }
}

// The byte before the null mask is fixed data here (a Single's high byte, say), not a count.
void parseFixedOnly(RowLayout& r, std::size_t countSize) {
    const std::size_t n = r.row.size();
    r.columnCount = countSize == 1 ? readU8(r.row, 0, kWhat) : readU16(r.row, 0, kWhat);
    const std::size_t maskSize = (static_cast<std::size_t>(r.columnCount) + 7) / 8;
    if (n < countSize + maskSize) throw Error("a row is too short for its null mask");
    r.nullMaskStart = n - maskSize;
    r.trailerStart = r.nullMaskStart;
    r.varOffsets = {r.trailerStart};
}

}  // namespace

bool RowLayout::present(int columnNumber) const {
    if (columnNumber < 0 || columnNumber >= columnCount) return false;
    return (row[nullMaskStart + columnNumber / 8] >> (columnNumber % 8)) & 1;
}

Bytes RowLayout::fixedField(std::size_t offset, std::size_t size) const {
    const std::size_t start = fixedStart + offset;
    // Access leaves rows whose last fixed value overlaps the variable column count (seen after
    // a column was deleted and another added); the other readers take those bytes as the value.
    if (start + size > nullMaskStart) {
        throw Error("a fixed-width value (bytes " + std::to_string(start) + ".." +
                    std::to_string(start + size) + ") runs past its row (" +
                    std::to_string(nullMaskStart) + " bytes before the null mask)");
    }
    return row.subspan(start, size);
}

Bytes RowLayout::varField(int varIndex) const {
    const std::size_t start = varOffsets[varIndex];
    const std::size_t end = varOffsets[varIndex + 1];
    if (start < fixedStart || start > end || end > trailerStart) {
        throw Error("a variable-length value (bytes " + std::to_string(start) + ".." +
                    std::to_string(end) + ") runs past its row's data (" +
                    std::to_string(trailerStart) + " bytes)");
    }
    return row.subspan(start, end - start);
}

RowLayout parseRow(const FormatLayout& layout, Bytes row, bool variablePart) {
    RowLayout r;
    parseRowInto(layout, row, variablePart, r);
    return r;
}

void parseRowInto(const FormatLayout& layout, Bytes row, bool variablePart, RowLayout& r) {
    r.row = row;
    r.varOffsets.clear();
    r.jumpTable.clear();
    r.fixedStart = layout.rowFieldSize;
    if (!variablePart) {
        parseFixedOnly(r, layout.rowFieldSize);
    } else if (layout.format == Format::Jet3) {
        parseJet3Trailer(r);
    } else {
        parseJet4Trailer(r);
    }
}

std::size_t fixedTypeSize(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
            return 0;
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
        default:
            return 0;
    }
}

Field columnField(const RowLayout& row, const ColumnDefinition& column) {
    const Column& c = column.column;
    if (!row.present(c.number)) return {};
    if (c.fixedLength) return {false, row.fixedField(column.fixedOffset, fixedFieldSize(column))};
    if (column.varIndex >= row.varCount()) return {};
    return {false, row.varField(column.varIndex)};
}

std::size_t fixedFieldSize(const ColumnDefinition& column) {
    // A calculated value carries a header before the value of its type: the column's length
    // holds both.
    const std::size_t size = column.calculated ? 0 : fixedTypeSize(column.column.type);
    return size != 0 ? size : static_cast<std::size_t>(column.column.size);
}

std::string decimalDigits(unsigned __int128 magnitude, int scale, bool negative) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        const auto places = static_cast<std::size_t>(scale);
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, ".");
    }
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero) digits.insert(0, "-");
    return digits;
}

std::string numericDigits(Bytes stored, int scale) {
    if (stored.size() != 17) throw Error("a NUMERIC value is not 17 bytes long");
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word) {
        for (int b = 3; b >= 0; --b) magnitude = (magnitude << 8) | stored[1 + 4 * word + b];
    }
    return decimalDigits(magnitude, scale, (stored[0] & 0x80) != 0);
}

}  // namespace jet
