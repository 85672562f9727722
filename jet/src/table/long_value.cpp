/*
 * Follows a memo or OLE field from its header to its data, which is inline, in one row or in a
 * chain of rows. `readLongValue` reads pages through the pager and returns the bytes.
 * `longValueRows` takes the same walk over rows its caller supplies, but returns the row pointers
 * and also refuses rows with flags set. Both stop once the header's length is covered and fail
 * when a chain ends early or loops.
 */
#include "table/long_value.h"

#include <set>

#include "page/data_page.h"

namespace jet {
namespace {

constexpr const char* kWhat = "a memo or OLE value";
constexpr std::uint32_t kInline = kLongValueInline;
constexpr std::uint32_t kSingleRow = kLongValueSingleRow;
constexpr std::uint32_t kLengthMask = kLongValueLengthMask;

std::string where(RowPointer at) {
    return "page " + std::to_string(at.page) + " slot " + std::to_string(at.slot);
}

RowBytes longValueRow(Pager& pager, const FormatLayout& layout, RowPointer at) {
    const DataPage page(layout, pager.read(at.page), at.page);
    if (!page.isLongValuePage()) {
        throw Error("a memo or OLE value points at page " + std::to_string(at.page) +
                    ", which is not a long-value page");
    }
    return {page.image(), page.row(at.slot)};
}

}  // namespace

std::vector<std::uint8_t> readLongValue(Pager& pager, const FormatLayout& layout, Bytes field) {
    if (field.empty()) return {};
    const std::uint32_t header = readU32(field, 0, kWhat);
    // The top two bits are the kind and the rest is the length: 0x40000123 is a single row of
    // 0x123, or 291, bytes.
    const std::size_t length = header & kLengthMask;
    if (header & kInline) {
        const Bytes data = slice(field, 12, length, "an inline memo or OLE value");
        return {data.begin(), data.end()};
    }
    RowPointer next = readRowPointer(field, 4, kWhat);
    if (header & kSingleRow) {
        const RowBytes row = longValueRow(pager, layout, next);
        const Bytes data = slice(row.bytes, 0, length, "a memo or OLE value's page row");
        return {data.begin(), data.end()};
    }
    if (header & ~kLengthMask) throw Error("a memo or OLE value has an unknown kind");
    std::vector<std::uint8_t> value;
    std::set<std::uint32_t> seen;
    // A chain of length zero reads no row and gives an empty value, whatever its pointer holds.
    while (value.size() < length) {
        if (next.page == 0) {
            throw Error("a memo or OLE value's page chain ends after " +
                        std::to_string(value.size()) + " of " + std::to_string(length) + " bytes");
        }
        // Page and slot are packed into one key, so page 5 slot 3 becomes 0x503. Without this
        // check, a loop of rows that hold only a pointer would never end, and other loops would
        // repeat data.
        if (!seen.insert((next.page << 8) | next.slot).second) {
            throw Error("a memo or OLE value's page chain loops back to page " +
                        std::to_string(next.page));
        }
        const RowBytes row = longValueRow(pager, layout, next);
        next = readRowPointer(row.bytes, 0, "a memo or OLE value's page row");
        const Bytes data = row.bytes.subspan(4);
        // The last row may hold more than is still needed: for a length of 5000 and rows with 4000
        // and 1500 data bytes, 4000 and then 1000 are taken.
        const std::size_t take = std::min(data.size(), length - value.size());
        value.insert(value.end(), data.begin(), data.begin() + take);
    }
    return value;
}

std::vector<RowPointer> longValueRows(Bytes field,
                                      const std::function<LongValueRowView(RowPointer)>& rowAt) {
    if (field.empty()) return {};
    const std::uint32_t header = readU32(field, 0, kWhat);
    const std::size_t length = header & kLengthMask;
    if (header & kInline) {
        // No row is named in this case, but the field must still hold the 12-byte header and all
        // the data.
        if (field.size() < kLongValueHeaderSize + length) {
            throw Error("an inline memo or OLE value is cut short");
        }
        return {};
    }
    const auto live = [&](RowPointer at) {
        LongValueRowView row = rowAt(at);
        if (row.flags != 0) {
            throw Error("a memo or OLE value names the deleted or moved row at " + where(at));
        }
        return row;
    };
    RowPointer next = readRowPointer(field, 4, kWhat);
    if (header & kSingleRow) {
        // A row longer than the value is accepted; only a shorter one is an error.
        if (live(next).bytes.size() < length) {
            throw Error("a memo or OLE value of " + std::to_string(length) +
                        " bytes names a shorter row at " + where(next));
        }
        return {next};
    }
    std::vector<RowPointer> rows;
    std::set<std::uint32_t> seen;
    std::size_t held = 0;
    while (held < length) {
        if (next.page == 0) {
            throw Error("a memo or OLE value's page chain ends after " + std::to_string(held) +
                        " of " + std::to_string(length) + " bytes");
        }
        if (!seen.insert((next.page << 8) | next.slot).second) {
            throw Error("a memo or OLE value's page chain loops back to " + where(next));
        }
        const LongValueRowView row = live(next);
        // Must come before the subtraction below, which is unsigned and would wrap to a huge count
        // for a row under 4 bytes, ending the walk as if all data were held.
        if (row.bytes.size() < 4)
            throw Error("a chained LVAL row at " + where(next) + " is cut short");
        rows.push_back(next);
        held += row.bytes.size() - 4;
        next = readRowPointer(row.bytes, 0, "a chained LVAL row");
    }
    return rows;
}

}  // namespace jet
