#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "index/index_items.h"
#include "index/plan_pages.h"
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
//
// A page a change edited in place, its shared prefix and links kept, gets no image in the
// plan: the pager holds it for this cache, which composes it once, when it is read or its
// commit group is committed, however many changes edit it meanwhile.
class IndexPageCache : public PageHolder {
  public:
    using Page = std::shared_ptr<const ParsedIndexPage>;

    IndexPageCache(const FormatLayout& layout, Pager& pager) : layout_(layout), pager_(pager) {}
    ~IndexPageCache() { pager_.composeHeld(*this); }
    IndexPageCache(const IndexPageCache&) = delete;
    IndexPageCache& operator=(const IndexPageCache&) = delete;

    // The page as `plan` sees it.
    Page get(PagePlan& plan, std::uint32_t number);
    // `plan` now holds this page as written; kept for the plan (see `planStaged`).
    void wrote(std::uint32_t number, Page page) { written_[number] = {std::move(page), false}; }
    // The page was edited in place, its image in `plan` left as it was before the change.
    void wroteInPlace(std::uint32_t number, Page page) {
        written_[number] = {std::move(page), true};
    }
    // Whether this plan changed the page without changing its image.
    bool inPlaceOnly(std::uint32_t number) const {
        const Written* written = written_.find(number);
        return written != nullptr && written->inPlace;
    }
    // Whether `page` is the held page `number`, not yet changed by this plan.
    bool holds(std::uint32_t number, const Page& page) const {
        const Held* held = heldAt(number);
        return held != nullptr && held->page == page && !written_.contains(number);
    }
    // Changes the held leaf `number` by one entry inserted or removed at `at`, where it lies,
    // keeping its prefix and links: the change of the plan that `holds` it, which then reads
    // the page as changed. What it was comes back when the plan is dropped, and while the page
    // is composed as staged.
    void changeHeld(std::uint32_t number, bool insert, std::size_t at, Bytes entry);
    // The page's image in `plan`, for an edit: with what this plan changed in place.
    PageImage& image(PagePlan& plan, std::uint32_t number);
    // `plan` holds this page as written, to be read back from its image.
    void forget(std::uint32_t number) { written_.erase(number); }
    // A change is being planned: what an earlier one read or wrote but never staged is dropped.
    void beginPlan();
    // The plan was staged: its pages are kept under their new stamps, or held.
    void planStaged();

    PageRef compose(std::uint32_t number) override;

    // Items to build a page's new entries in, in the buffers of a page no longer needed.
    IndexItems spareItems();

    // Where the last removal from the index rooted at `root` went: the child it took at each
    // level of nodes, then the entry's place on the leaf. A run of changes mostly removes
    // entries next to the last ones (a key's entries in row order), so each is tried first,
    // and taken only when the page's entries bear it out.
    std::vector<std::size_t>& removalPath(std::uint32_t root);

  private:
    struct Kept {
        std::uint64_t stamp = 0;
        Page page;
    };
    struct Written {
        Page page;
        bool inPlace = false;
    };
    // A held leaf `page` changed by this plan where it lies, by the entry inserted or removed at
    // `at`, whose bytes are kept in `takenBytes_`.
    struct Taken {
        Page page;
        bool inserted = false;
        std::size_t at = 0;
        std::size_t bytesAt = 0, bytesSize = 0;
    };
    // A held page's image is `base`, the image it had before its first edit in place, with
    // the page's entries and links written over it.
    struct Held {
        PageRef base;
        Page page;
    };
    // The busy pages of a big index, a few KB each.
    static constexpr std::size_t kKeptPages = 2048;

    // Pages replaced by their next version, whose buffers the next ones reuse.
    static constexpr std::size_t kSpareItems = 8;

    Page parse(Bytes image, std::uint32_t number) const;
    Held* heldAt(std::uint32_t number) {
        return number < held_.size() && held_[number].page ? &held_[number] : nullptr;
    }
    const Held* heldAt(std::uint32_t number) const {
        return const_cast<IndexPageCache&>(*this).heldAt(number);
    }
    void keep(std::uint32_t number, Kept kept);
    // Takes over the page's buffers when nothing else holds it.
    void recycle(Page page);
    // The change `taken` made to its page, undone, and made again.
    void undo(const Taken& taken);
    void redo(const Taken& taken);

    const FormatLayout& layout_;
    Pager& pager_;
    std::unordered_map<std::uint32_t, Kept> kept_;
    // By page number, looked up on every read of a page: a few bytes for each page of the
    // file up to the last held, an empty page where none is.
    std::vector<Held> held_;
    // This plan's pages: as written, and as found unchanged since they were kept.
    PlanPages<Written> written_;
    PlanPages<Page> current_;
    std::vector<IndexItems> spare_;
    std::vector<Taken> taken_;  // this plan's
    std::vector<std::uint8_t> takenBytes_;
    std::vector<std::pair<std::uint32_t, std::vector<std::size_t>>> removalPaths_;  // by root
};

}  // namespace jet
