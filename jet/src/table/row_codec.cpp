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
    // Read unchecked: the test above keeps the whole table inside the row.
    const std::uint8_t* const last = r.row.data() + r.nullMaskStart - 4;
    for (std::size_t i = 0; i <= varCount; ++i) {
        const std::uint8_t* const entry = last - 2 * i;
        r.varOffsets[i] = static_cast<std::size_t>(entry[0] | entry[1] << 8);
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

void RowLayout::failFixedField(std::size_t start, std::size_t size) const {
    // Access leaves rows whose last fixed value overlaps the variable column count (seen after
    // a column was deleted and another added); the other readers take those bytes as the value.
    throw Error("a fixed-width value (bytes " + std::to_string(start) + ".." +
                std::to_string(start + size) + ") runs past its row (" +
                std::to_string(nullMaskStart) + " bytes before the null mask)");
}

void RowLayout::failVarField(std::size_t start, std::size_t end) const {
    throw Error("a variable-length value (bytes " + std::to_string(start) + ".." +
                std::to_string(end) + ") runs past its row's data (" +
                std::to_string(trailerStart) + " bytes)");
}

RowLayout parseRow(const FormatLayout& layout, Bytes row, bool variablePart) {
    RowLayout r;
    parseRowInto(layout, row, variablePart, r);
    return r;
}

void parseRowInto(const FormatLayout& layout, Bytes row, bool variablePart, RowLayout& r) {
    r.row = row;
    // Every branch sets all of varOffsets; kept at its size, a scan's rows reuse it as it is.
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
