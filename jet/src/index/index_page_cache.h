#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "index/index_items.h"
#include "io/page_plan.h"
#include "page/index_page.h"

namespace jet {

// An index page as read: its links and its entries, a node's each naming its child.
struct ParsedIndexPage {
    bool leaf = true;
    std::uint32_t previous = 0, next = 0, tail = 0;
    IndexItems entries;
    // Set when writeIndexEntries wrote the page last, keeping a shared prefix this long: the
    // page is then zero past its entries.
    std::optional<std::size_t> writtenPrefix;

    // An entry's bytes as stored, its child included on node pages.
    Bytes entry(std::size_t i) const { return leaf ? entries.last(i) : entries.withChild(i); }
};

// The index pages of one table, read once and kept while the pager's stamp of the page stays
// the same, across the changes a writer plans: a change that edits a page hands over what it
// wrote, which is kept under the page's new stamp once the change is staged. Images are not
// kept: a committed one is let go.
class IndexPageCache {
  public:
    using Page = std::shared_ptr<const ParsedIndexPage>;

    IndexPageCache(Pager& pager, const FormatLayout& layout) : pager_(pager), layout_(layout) {}

    // The page as `plan` sees it.
    Page get(PagePlan& plan, std::uint32_t number);
    // `plan` now holds this page as written; kept for the plan (see `planStaged`).
    void wrote(std::uint32_t number, Page page) { written_[number] = std::move(page); }
    // `plan` holds this page as written, to be read back from its image.
    void forget(std::uint32_t number) { written_.erase(number); }
    // A change is being planned: what an earlier one read or wrote but never staged is dropped.
    void beginPlan();
    // The plan was staged: its pages are kept under their new stamps.
    void planStaged();

  private:
    struct Kept {
        std::uint64_t stamp;
        Page page;
    };
    // The busy pages of a big index, a few KB each.
    static constexpr std::size_t kKeptPages = 2048;

    Page parse(Bytes image, std::uint32_t number) const;
    void keep(std::uint32_t number, Kept kept);

    Pager& pager_;
    const FormatLayout& layout_;
    std::unordered_map<std::uint32_t, Kept> kept_;
    // This plan's pages: as written, and as found unchanged since they were kept.
    std::unordered_map<std::uint32_t, Page> written_, current_;
};

}  // namespace jet
