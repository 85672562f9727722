#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "format/layout.h"
#include "format/page_format.h"
#include "io/pager.h"

namespace jet {

// A memo or OLE value's bytes. The row holds a 12-byte header: a length whose top bits give the
// kind (0x80 inline after the header, 0x40 one row on an LVAL page, 0x00 a chain of LVAL rows
// that each start with the pointer to the next), a row pointer and four unused bytes.
std::vector<std::uint8_t> readLongValue(Pager& pager, const FormatLayout& layout, Bytes field);

inline constexpr std::uint32_t kLongValueInline = 0x80000000;
inline constexpr std::uint32_t kLongValueSingleRow = 0x40000000;
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;
inline constexpr std::size_t kLongValueHeaderSize = 12;

// One row of an LVAL page as a walk sees it.
struct LongValueRowView {
    Bytes bytes;
    std::uint16_t flags = 0;
};

// The LVAL rows a stored field names, in chain order; none when the data is inline. Error
// unless each is a live row, the chain has no loop and together they hold the whole length.
// `rowAt` gives a row, with an Error when its page is no LVAL page or has no such slot.
std::vector<RowPointer> longValueRows(Bytes field,
                                      const std::function<LongValueRowView(RowPointer)>& rowAt);

}  // namespace jet
