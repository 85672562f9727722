#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"
#include "format_layout.h"
#include "page_plan.h"

namespace jet {

// Marks or clears one page in a usage map (a row on some page, see usage_map.h), in a plan.
// An inline map that does not reach the page grows its bitmap, its page repacked; bits added
// for pages past the page read `fillBeyond` (the global map marks pages not yet in the file as
// free). A page a reference map has no bitmap page for is refused.
void markPage(const FormatLayout& layout, PagePlan& plan, RowPointer map, std::uint32_t page,
              bool on, bool fillBeyond, const std::string& mapName);

}  // namespace jet
