#pragma once

#include <cstdint>
#include <vector>

#include "format_layout.h"
#include "pager.h"

namespace jet {

// A memo or OLE value's bytes. The row holds a 12-byte header: a length whose top bits give the
// kind (0x80 inline after the header, 0x40 one row on an LVAL page, 0x00 a chain of LVAL rows
// that each start with the pointer to the next), a row pointer and four unused bytes.
std::vector<std::uint8_t> readLongValue(Pager& pager, const FormatLayout& layout, Bytes field);

}  // namespace jet
