#pragma once

#include <cstdint>
#include <string>

#include "format/bytes.h"
#include "format/layout.h"
#include "io/page_plan.h"

namespace jet {

// Marks or clears one page in a usage map (a row on some page, see usage_map.h), in a plan.
// `fillBeyond` is set for the file's global map, whose set bits mean free: pages past the end of
// the file read free there, and pages in the file it did not cover read used. Any other map
// reads every page it did not cover as not marked.
//
// An inline map that does not reach the page grows its bitmap where its page has room; else it
// becomes a reference map of the same row size, whose usage bitmap pages (type 0x05) hold what
// it marked. A reference map gains a bitmap page where it has none for the page. New bitmap
// pages are added at the end of the file and marked used in the global map. A page past what a
// reference map's row can list is refused.
void markPage(const FormatLayout& layout, PagePlan& plan, RowPointer map, std::uint32_t page,
              bool on, bool fillBeyond, const std::string& mapName);

}  // namespace jet
