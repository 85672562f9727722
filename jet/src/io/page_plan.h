#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "io/pager.h"

namespace jet {

// The page images one change will write, built up before any byte reaches the file. Pages
// not yet in the plan read through the pager (staged images included); editing a page copies
// it into the plan. Dropping the plan drops the change.
class PagePlan {
  public:
    explicit PagePlan(Pager& pager) : pager_(pager), pageCount_(pager.pageCount()) {}

    const PageImage& read(std::uint32_t page);
    PageImage& edit(std::uint32_t page);
    bool edits(std::uint32_t page) const { return planned_.count(page) != 0; }
    // The image read() gives, shared, while the plan has not edited the page; else null.
    PageRef shared(std::uint32_t page);
    // A new page at the end of the file.
    std::uint32_t append(PageImage image);
    std::uint32_t pageCount() const { return pageCount_; }
    bool empty() const { return planned_.empty(); }
    std::map<std::uint32_t, PageImage> take() { return std::move(planned_); }

  private:
    const PageRef& source(std::uint32_t page);
    const PageRef* findSeen(std::uint32_t page) const;

    Pager& pager_;
    std::uint32_t pageCount_;
    std::map<std::uint32_t, PageImage> planned_;
    // Keeps what read() returned alive; a change reads a few pages, looked up one by one.
    std::vector<std::pair<std::uint32_t, PageRef>> seen_;
};

}  // namespace jet
