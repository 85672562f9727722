/*
 * Builds a TableDefinition from a chain of pages and answers questions about the result. The pages
 * are first joined into one buffer, which is then read front to back with a single running offset,
 * because each section starts where the one before it ended. Names are filled in by later passes
 * over the columns and indexes already collected. Only then are the columns sorted and the indexes
 * checked and linked, and the helpers at the end rely on that order and on those checks.
 */
#include "table/table_definition.h"

#include <algorithm>
#include <set>

namespace jet {
namespace {

constexpr const char* kWhat = "the definition";

// Follows the chain through the page number at byte 4 of each page until it reads 0, and records
// the visited pages in `chain`. The first page is kept whole and later ones lose their 8-byte
// header, so layout offsets count from the first byte of the first page. Two pages of 4096 bytes
// join into 4096 + 4088 = 8184.
std::vector<std::uint8_t> joinPages(Pager& pager, std::uint32_t first,
                                    std::vector<std::uint32_t>& chain) {
    std::vector<std::uint8_t> joined;
    std::set<std::uint32_t> seen;
    for (std::uint32_t page = first; page != 0;) {
        // A page met twice means the chain is a cycle; without this check the loop would append
        // pages until memory ran out.
        if (!seen.insert(page).second) {
            throw Error("the table definition at page " + std::to_string(first) +
                        " loops back to page " + std::to_string(page));
        }
        const PageRef image = pager.read(page);
        // The type is checked before the page is appended, so no bytes of another kind of page
        // reach the parser.
        if (!hasPageType(*image, PageType::TableDefinition)) {
            throw Error("page " + std::to_string(page) +
                        " should be a table definition but has type " +
                        std::to_string((*image)[0]));
        }
        chain.push_back(page);
        joined.insert(joined.end(), image->begin() + (joined.empty() ? 0 : 8), image->end());
        page = readU32(Bytes(*image), 4, kWhat);
    }
    return joined;
}

// Reads a length-prefixed name and returns the offset just past it, where the next item starts.
// The length counts stored bytes, not characters: at offset 100 with a 2-byte prefix holding 10,
// the text is bytes 102 to 111 and 112 is returned.
std::size_t readName(Bytes bytes, std::size_t offset, const FormatLayout& layout, TextCodec& text,
                     std::string& name) {
    const std::size_t length =
        layout.nameLengthSize == 1 ? readU8(bytes, offset, kWhat) : readU16(bytes, offset, kWhat);
    offset += layout.nameLengthSize;
    name = toUtf8(text.decode(slice(bytes, offset, length, kWhat)));
    return offset + length;
}

// `d` is the block of one column, so the layout's column offsets are relative to it. The name is
// not in the block; parseTableDefinition fills it in from the list that follows all the blocks.
ColumnDefinition readColumn(Bytes d, const FormatLayout& layout) {
    ColumnDefinition result;
    Column& column = result.column;
    column.type = static_cast<ColumnType>(readU8(d, 0, kWhat));
    column.number = readU16(d, layout.columnNumber, kWhat);
    result.varIndex = readU16(d, layout.columnVarIndex, kWhat);
    result.flags = readU8(d, layout.columnFlags, kWhat);
    result.fixedOffset = readU16(d, layout.columnFixedOffset, kWhat);
    column.size = readU16(d, layout.columnLength, kWhat);
    column.fixedLength = (result.flags & kColumnFixed) != 0;
    column.nullable = (result.flags & kColumnNullable) != 0;
    // Access 97 sets 0x40 on plain text columns: each flag numbers only its own type.
    column.autonumber =
        (column.type == ColumnType::Long && (result.flags & kColumnAutoLong) != 0) ||
        (column.type == ColumnType::Guid && (result.flags & kColumnAutoGuid) != 0);
    column.hyperlink = (result.flags & kColumnHyperlink) != 0;
    // The second flag byte directly follows the first, in formats that have one. Elsewhere it is
    // not read, and `calculated` stays false.
    if (layout.hasExtraColumnFlags) {
        const std::uint8_t extraFlags = readU8(d, layout.columnFlags + 1, kWhat);
        column.compressedUnicode = (extraFlags & kColumnCompressedUnicode) != 0;
        result.calculated = (extraFlags & kColumnCalculated) != 0;
    }
    if (column.type == ColumnType::Numeric) {
        column.precision = readU8(d, layout.columnPrecision, kWhat);
        column.scale = readU8(d, layout.columnScale, kWhat);
    }
    if (column.type == ColumnType::Text || column.type == ColumnType::Memo) {
        result.sortOrder.lcid = readU16(d, layout.columnSortOrder, kWhat);
        // The version byte sits 3 bytes after the start of the sort order; for Jet 3 it is not
        // read and keeps its default.
        if (layout.format != Format::Jet3) {
            result.sortOrder.version = readU8(d, layout.columnSortOrder + 3, kWhat);
        }
    }
    return result;
}

// The key is a fixed array of ten 3-byte slots: a column number (2), then a byte whose lowest bit
// means ascending. The third slot, k = 2, has its number at realIndexColumns + 6 and its flag byte
// at + 8.
RealIndexDefinition readRealIndex(Bytes block, const FormatLayout& layout) {
    RealIndexDefinition index;
    constexpr std::size_t kKeyColumns = 10;
    constexpr std::uint16_t kNoColumn = 0xFFFF;
    for (std::size_t k = 0; k < kKeyColumns; ++k) {
        const std::size_t at = layout.realIndexColumns + 3 * k;
        const std::uint16_t number = readU16(block, at, kWhat);
        // An empty slot is skipped rather than ending the list, so used slots after it still
        // count, in their stored order.
        if (number == kNoColumn) continue;
        index.columns.push_back({number, (readU8(block, at + 2, kWhat) & 0x01) != 0});
    }
    index.usageMap = readRowPointer(block, layout.realIndexUsageMap, kWhat);
    index.firstPage = readU32(block, layout.realIndexFirstPage, kWhat);
    index.flags = readU8(block, layout.realIndexFlags, kWhat);
    return index;
}

// The real index number is unsigned on disk and kept as an int, so a huge value can turn negative;
// linkIndexes therefore tests both ends of the range.
LogicalIndexDefinition readLogicalIndex(Bytes block, const FormatLayout& layout) {
    LogicalIndexDefinition index;
    index.indexNumber = static_cast<int>(readU32(block, layout.logicalIndexNumber, kWhat));
    index.realIndex = static_cast<int>(readU32(block, layout.logicalIndexRealIndex, kWhat));
    index.type = readU8(block, layout.logicalIndexType, kWhat);
    return index;
}

// Per long-value column: its number and two usage maps, up to 0xFFFF. Kept only when every
// entry names a memo or OLE column, so that bytes past the end are never taken for maps.
void readLongValueMaps(Bytes d, std::size_t offset, TableDefinition& def) {
    constexpr std::size_t kLongValueEntry = 10;
    while (offset + 2 <= d.size()) {
        const std::uint16_t number = readU16(d, offset, kWhat);
        // The loop ends at the 0xFFFF mark or where fewer than the 10 bytes of an entry remain:
        // the number at 0 and the row pointers at 2 and 6.
        if (number == 0xFFFF || offset + kLongValueEntry > d.size()) break;
        def.longValueMaps.push_back(
            {number, readRowPointer(d, offset + 2, kWhat), readRowPointer(d, offset + 6, kWhat)});
        offset += kLongValueEntry;
    }
    // A single entry that fits no memo or OLE column discards the whole list. An empty list
    // passes.
    const bool mapsNameLongValueColumns =
        std::all_of(def.longValueMaps.begin(), def.longValueMaps.end(), [&](const auto& maps) {
            return std::any_of(def.columns.begin(), def.columns.end(), [&](const auto& column) {
                return column.column.number == maps.columnNumber &&
                       (column.column.type == ColumnType::Memo ||
                        column.column.type == ColumnType::Ole);
            });
        });
    if (!mapsNameLongValueColumns) def.longValueMaps.clear();
}

// Every logical index names a real one; the columns its keys use are marked indexed.
void linkIndexes(TableDefinition& def) {
    for (const LogicalIndexDefinition& logical : def.logicalIndexes) {
        // publicIndexes subscripts `realIndexes` with this number unchecked, so a definition must
        // not leave the parser with one out of range.
        if (logical.realIndex < 0 ||
            static_cast<std::size_t>(logical.realIndex) >= def.realIndexes.size()) {
            throw Error("index " + logical.name + " names real index " +
                        std::to_string(logical.realIndex) + " of " +
                        std::to_string(def.realIndexes.size()));
        }
        for (const auto& key : def.realIndexes[logical.realIndex].columns) {
            // A key column number that matches no column is passed over here; publicIndexes
            // reports it.
            for (ColumnDefinition& column : def.columns) {
                if (column.column.number == key.columnNumber) column.column.indexed = true;
            }
        }
    }
}

// Fills the definition in stored order: counts and pointers from the head, then the blocks and
// name lists. It throws Error on bad input, and readTableDefinition adds the page where the
// message lacks it.
TableDefinition parseTableDefinition(Pager& pager, const FormatLayout& layout, TextCodec& text,
                                     std::uint32_t page) {
    TableDefinition def;
    def.page = page;
    const std::vector<std::uint8_t> joined = joinPages(pager, page, def.pages);
    const Bytes d(joined);
    def.rowCount = readU32(d, layout.tdefRowCount, kWhat);
    def.nextAutonumber = readU32(d, layout.tdefAutonumber, kWhat);
    def.tableType = readU8(d, layout.tdefTableType, kWhat);
    def.maxColumns = readU16(d, layout.tdefMaxColumns, kWhat);
    def.varColumnCount = readU16(d, layout.tdefVarColumnCount, kWhat);
    const std::size_t columnCount = readU16(d, layout.tdefColumnCount, kWhat);
    const std::size_t logicalCount = readU32(d, layout.tdefLogicalIndexCount, kWhat);
    const std::size_t realCount = readU32(d, layout.tdefRealIndexCount, kWhat);
    def.ownedPages = readRowPointer(d, layout.tdefOwnedPages, kWhat);
    def.freeSpacePages = readRowPointer(d, layout.tdefFreePages, kWhat);
    // Counts come from the file: bound them by what the buffer could hold before allocating.
    if (realCount > d.size() / layout.realIndexSize ||
        logicalCount > d.size() / layout.logicalIndexSize || realCount > logicalCount + 1000) {
        throw Error("the table definition at page " + std::to_string(page) +
                    " claims more indexes than it holds");
    }

    // One statistics block per real index precedes the column blocks; these are skipped. After
    // them come the column blocks, column names, real indexes, logical indexes, index names and
    // long-value maps, so a wrong size in one section would shift all that follow.
    std::size_t offset = layout.tdefBlocksStart + realCount * layout.realIndexStatSize;
    for (std::size_t i = 0; i < columnCount; ++i) {
        def.columns.push_back(readColumn(slice(d, offset, layout.columnSize, kWhat), layout));
        offset += layout.columnSize;
    }
    // Names are stored in the same order as the blocks, so they must be read before the columns
    // are sorted, or they would land on the wrong columns.
    for (ColumnDefinition& column : def.columns) {
        offset = readName(d, offset, layout, text, column.column.name);
    }
    for (std::size_t i = 0; i < realCount; ++i) {
        def.realIndexes.push_back(
            readRealIndex(slice(d, offset, layout.realIndexSize, kWhat), layout));
        offset += layout.realIndexSize;
    }
    for (std::size_t i = 0; i < logicalCount; ++i) {
        def.logicalIndexes.push_back(
            readLogicalIndex(slice(d, offset, layout.logicalIndexSize, kWhat), layout));
        offset += layout.logicalIndexSize;
    }
    for (LogicalIndexDefinition& index : def.logicalIndexes) {
        offset = readName(d, offset, layout, text, index.name);
    }
    // Later code takes `columns` as ordered by number. Numbers may have gaps, so a column's
    // position can differ from its number.
    std::stable_sort(def.columns.begin(), def.columns.end(), [](const auto& a, const auto& b) {
        return a.column.number < b.column.number;
    });
    // Needs the columns' types, and the offset left just after the last index name.
    readLongValueMaps(d, offset, def);
    linkIndexes(def);
    return def;
}

}  // namespace

// Makes sure an Error names the definition it came from. A message that already starts that way
// passes unchanged. For page 5, "page 7 should be..." becomes "the table definition at page 5:
// page 7 should be...".
TableDefinition readTableDefinition(Pager& pager, const FormatLayout& layout, TextCodec& text,
                                    std::uint32_t page) {
    try {
        return parseTableDefinition(pager, layout, text, page);
    } catch (const Error& e) {
        const std::string message = e.what();
        if (message.rfind("the table definition at page", 0) == 0) throw;
        throw Error("the table definition at page " + std::to_string(page) + ": " + message);
    }
}

// Either sign is enough: a stored count above zero, or a listed column that is not fixed-length.
// Row parsing uses the answer to decide whether a row ends in offsets and a count or in the null
// mask alone.
bool hasVariablePart(const TableDefinition& definition) {
    return definition.varColumnCount > 0 ||
           std::any_of(definition.columns.begin(), definition.columns.end(),
                       [](const ColumnDefinition& c) { return !c.column.fixedLength; });
}

// Several logical indexes can share one real index; the first in stored order gives the name. With
// none, real index 2 is called "#2".
std::string realIndexName(const TableDefinition& definition, std::size_t real) {
    for (const LogicalIndexDefinition& logical : definition.logicalIndexes) {
        if (logical.realIndex == static_cast<int>(real)) return logical.name;
    }
    return "#" + std::to_string(real);
}

// Gives one entry per logical index, with flags and key columns taken from the real index behind
// it, so two logical indexes on the same real one differ only in name and primary-key mark.
std::vector<Index> publicIndexes(const TableDefinition& definition) {
    std::vector<Index> indexes;
    for (const LogicalIndexDefinition& logical : definition.logicalIndexes) {
        const RealIndexDefinition& real = definition.realIndexes[logical.realIndex];
        Index index;
        index.name = logical.name;
        index.unique = (real.flags & kIndexUnique) != 0;
        index.ignoreNulls = (real.flags & kIndexIgnoresNulls) != 0;
        index.required = (real.flags & kIndexRequired) != 0;
        index.primaryKey = logical.type == 1;
        for (const auto& key : real.columns) {
            const auto found = std::find_if(
                definition.columns.begin(), definition.columns.end(),
                [&](const ColumnDefinition& c) { return c.column.number == key.columnNumber; });
            if (found == definition.columns.end()) {
                throw Error("index " + logical.name + " names column number " +
                            std::to_string(key.columnNumber) + ", which the table lacks");
            }
            // The API wants positions, not numbers: in a table with columns numbered 0, 2 and 5, a
            // key on number 5 becomes position 2.
            index.columns.push_back(
                {static_cast<int>(found - definition.columns.begin()), key.ascending});
            const ColumnType type = found->column.type;
            // An index carries a single text sort order; with several text or memo key columns,
            // the last one sets it.
            if (type == ColumnType::Text || type == ColumnType::Memo) {
                index.textSortOrder = found->sortOrder;
            }
        }
        indexes.push_back(std::move(index));
    }
    return indexes;
}

}  // namespace jet
