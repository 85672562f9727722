#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/page_format.h"
#include "io/page_plan.h"
#include "io/pager.h"

namespace jet {

// A usage map is one row on some page. An inline map (UsageMapKind::Inline) holds a start page
// and a bitmap after it; a reference map lists usage bitmap pages (PageType::UsageBitmap), each
// covering (page size - 4) * 8 pages from its index times that.
inline constexpr std::size_t kUsageMapInlineHeader = 5;  // kind byte and start page
inline constexpr std::size_t kUsageBitmapHeader = 4;     // of a usage bitmap page

inline std::uint64_t pagesPerUsageBitmap(const FormatLayout& layout) {
    return (layout.pageSize - kUsageBitmapHeader) * 8;
}

// One map row, read.
class UsageMapRow {
  public:
    UsageMapRow(Bytes row, std::string name);

    UsageMapKind kind() const { return kind_; }
    // Inline maps.
    std::uint32_t startPage() const;
    Bytes inlineBitmap() const;
    // Reference maps: how many bitmap pages the row can list, and the one at `index` (0: none).
    std::size_t bitmapSlots() const;
    std::uint32_t bitmapPage(std::size_t index) const;

    // Whether the map marks `page`; nullopt where it does not cover the page.
    std::optional<bool> marks(Pager& pager, const FormatLayout& layout, std::uint32_t page) const;
    // The same, its usage bitmap pages read as `plan` sees them.
    std::optional<bool> marks(PagePlan& plan, const FormatLayout& layout, std::uint32_t page) const;

  private:
    std::optional<bool> marks(
        const FormatLayout& layout, std::uint32_t page,
        const std::function<const PageImage&(std::uint32_t)>& bitmapPageOf) const;

    Bytes row_;
    std::string name_;
    UsageMapKind kind_;
};

// The pages a usage map marks, ascending.
std::vector<std::uint32_t> readUsageMap(Pager& pager, const FormatLayout& layout, RowPointer where);

// Whether the map at `map` marks `page` as `plan` sees it; nullopt where it does not cover it.
std::optional<bool> pageMarked(const FormatLayout& layout, PagePlan& plan, RowPointer map,
                               std::uint32_t page, const std::string& mapName);

// Marks or clears one page in a usage map, in a plan. `fillBeyond` is set for the file's global
// map, whose set bits mean free: pages past the end of the file read free there, and pages in
// the file it did not cover read used. Any other map reads every page it did not cover as not
// marked.
//
// An inline map that does not reach the page grows its bitmap where its page has room; else it
// becomes a reference map of the same row size, whose usage bitmap pages hold what it marked. A
// reference map gains a bitmap page where it has none for the page. New bitmap pages are added
// at the end of the file and marked used in the global map. A page past what a reference map's
// row can list is refused.
void markPage(const FormatLayout& layout, PagePlan& plan, RowPointer map, std::uint32_t page,
              bool on, bool fillBeyond, const std::string& mapName);

}  // namespace jet
