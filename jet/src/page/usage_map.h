#pragma once

#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "io/pager.h"

namespace jet {

// The pages a usage map marks, ascending. Type 0 maps hold their bitmap inline after a start
// page; type 1 maps list bitmap pages (type 0x05), each covering (page size - 4) * 8 pages.
std::vector<std::uint32_t> readUsageMap(Pager& pager, const FormatLayout& layout, RowPointer where);

}  // namespace jet
