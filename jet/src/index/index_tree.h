#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_page_cache.h"
#include "io/page_plan.h"
#include "page/freed_pages.h"
#include "table/table_definition.h"

namespace jet {

// Changes to one index's pages, planned as page images, at any depth of the tree.
//
// A node page names each child but the last by an entry holding the last entry below that
// child, followed by the child's page; its last child is its tail, named by no entry. Pages of
// one level are linked to their neighbours. A page that overflows splits in two, the node above
// naming both (the root keeps its page and becomes a node one level higher); an emptied page is
// unlinked and freed; a node page left with one child hands it to a neighbour, or takes one
// from a neighbour too full to take it; a root node left with one child takes that child's
// place. Every page added or freed is marked in the index's and the global usage map. What
// cannot be done so is refused, planning nothing.
//
// Pages are read through `pages`, which keeps them read between changes; every page the tree
// writes is handed to it as written. Pages it frees go to `freed`, and new pages come from
// there before the file grows.
class IndexTree {
  public:
    IndexTree(const FormatLayout& layout, PagePlan& plan, IndexPageCache& pages, FreedPages& freed,
              const RealIndexDefinition& index, std::string_view name);

    // What removeRow found: whether an entry named the row, and whether another entry still
    // has `key` (as hasKey tells; false when no key was given).
    struct Removal {
        bool removed = false;
        bool keyLeft = false;
    };
    // Removes the leaf entry naming `row`. Found by the row it names, so no key needs
    // encoding; `entry` (the row's key and pointer), when its key is known, leads straight to
    // the leaf, else the leaves are searched in order.
    Removal removeRow(RowPointer row, std::optional<Bytes> entry = std::nullopt);

    // Inserts an entry (key and row pointer) in order into the leaf it belongs to; whether
    // another entry than the one naming `except` had its key before (as hasKey tells).
    bool insert(const std::vector<std::uint8_t>& entry, RowPointer except);

    // Whether an entry other than the one naming `except` has this key.
    bool hasKey(Bytes key, RowPointer except);

  private:
    using Items = IndexItems;
    using Page = IndexPageCache::Page;
    // One page on the way from the root to a leaf: `at` is the child taken below it, `last`
    // the last entry below it as the node above names it, read where it lies: in `namedBy`,
    // a node page kept while the path is (node pages are never edited where they lie), or,
    // below the root's tail, which no entry names, in `own`. Moved, never copied.
    struct Step {
        std::uint32_t page = 0;
        std::size_t at = 0;
        Bytes last;
        Page namedBy;
        std::vector<std::uint8_t> own;
        // Below the root's tail by tails alone, short of the leaf: `last`, the index's last
        // entry, is read once the tree changes along the path (settleLast), which a change
        // of the leaf alone does not, or when the path ends on the index's last leaf.
        bool lastUnread = false;
    };
    using Path = std::vector<Step>;
    // Reads what the steps below the root's tail left unread, before the tree changes:
    // from the root's tail down, or as `last` when the path ends on the leaf holding it.
    void settleLast(Path& path);
    static void settleLast(Path& path, std::vector<std::uint8_t> last);
    // The last entry below the page at `level` of `path` where the node above names it.
    const Bytes* knownLast(Path& path, std::size_t level) {
        if (level == 0) return nullptr;
        if (path[level].lastUnread) settleLast(path);
        return &path[level].last;
    }

    Page read(std::uint32_t page) { return pages_.get(plan_, page); }
    // No guess where a search ends (see IndexPageCache::removalPath).
    static constexpr std::size_t kNoGuess = SIZE_MAX;
    // Which child of a node the entry `bytes` belongs below, tried first at `guess`.
    std::size_t childFor(std::uint32_t page, const ParsedIndexPage& node, Bytes bytes,
                         std::size_t guess = kNoGuess);
    std::uint32_t leafFor(Bytes bytes);
    // The path down to the leaf for `bytes`; `descent`, when given, holds the children taken
    // last time, tried first, and is left holding this one's.
    Path pathTo(Bytes bytes, std::vector<std::size_t>* descent = nullptr);
    std::uint32_t leftmostLeaf();
    bool namesTail(std::uint32_t page, const ParsedIndexPage& stored);
    // `last`, when known, is the last entry below the page, which its tail's last is.
    Items itemsOf(std::uint32_t page, const ParsedIndexPage& stored, const Bytes* last = nullptr);
    std::vector<std::uint8_t> lastBelow(std::uint32_t page);
    // Removes the entry `bytes` from the leaf `path` leads to, `found` at that place of the
    // leaf when the caller's search of it found it; whether another entry than the one naming
    // `row` still has `key`, when the leaf tells.
    std::optional<bool> removeFrom(Path& path, Bytes bytes, Bytes key, RowPointer row,
                                   std::optional<std::size_t> found = std::nullopt);
    // hasKey told from a leaf's items around `at`, where an entry of `key` is or would be,
    // when no entry of the key may lie on another leaf.
    static std::optional<bool> keyAround(const Items& items, std::size_t at, Bytes key,
                                         RowPointer except);
    // hasKey from the leaf the key's entries begin on or after, as the leaves are linked.
    bool keyFrom(std::uint32_t leaf, Bytes key, RowPointer except);
    // hasKey told without a descent: when `leaf` holds an entry below every entry of the key.
    std::optional<bool> keyNear(std::uint32_t leaf, Bytes key, RowPointer except);
    // The one item a page's items gained, lost or had replaced at `at`, when only one changed:
    // a leaf's entry inserted or removed, a node's last entry below a child replaced.
    struct Change {
        enum Kind { Inserted, Removed, Replaced };
        std::size_t at = 0;
        Kind kind = Inserted;
    };
    // The change made to a held leaf in its own buffers, when nothing else of the tree changes
    // with it (see IndexPageCache::changeHeld), or only the node above (`newLast`: an entry
    // added at the end, which the caller names above); false, changing nothing, otherwise.
    bool changeHeldLeaf(const Path& path, const Page& stored, Change change, Bytes entry,
                        bool newLast = false);
    void store(Path& path, std::size_t level, Items items,
               std::optional<Change> change = std::nullopt);
    // The node above the page at `level` names it by `last`, its new last entry.
    void nameAbove(Path& path, std::size_t level, Bytes last);
    std::optional<std::size_t> editInPlace(std::uint32_t page, const ParsedIndexPage& stored,
                                           const Items& items, Change change);
    static bool namesOnlyTail(const ParsedIndexPage& stored, const Items& items, std::size_t at);
    std::optional<std::size_t> replaceInPlace(std::uint32_t page, const ParsedIndexPage& stored,
                                              const Items& items, std::size_t at);
    // `insertedAt`: where the entry that overflowed the page was inserted.
    void split(Path& path, std::size_t level, const ParsedIndexPage& stored, const Items& items,
               std::optional<std::size_t> insertedAt);
    void handOver(Path& path, std::size_t level, const ParsedIndexPage& stored, Bytes onlyLast,
                  std::uint32_t onlyChild);
    void collapseRoot(std::uint32_t child);
    std::optional<std::size_t> compose(PageImage& image, bool leaf, std::uint32_t previous,
                                       std::uint32_t next, const Items& items);
    bool write(std::uint32_t page, bool leaf, std::uint32_t previous, std::uint32_t next,
               const Items& items);
    // Hands a page just written with `items` over to `pages_`; `checked` when every entry is
    // known to read back as it stands (a page edited in place), `imageLeft` when the edit left
    // the page's image as it was.
    void keepWritten(std::uint32_t page, bool leaf, std::uint32_t previous, std::uint32_t next,
                     Items items, std::size_t prefix, bool checked, bool imageLeft);
    void relink(std::uint32_t page, bool previousLink, std::uint32_t to);
    std::uint32_t newPage(const PageImage& like);
    bool stillFree(std::uint32_t page, const PageImage& like);
    void release(std::uint32_t page, const ParsedIndexPage& stored);
    Error fault(const std::string& what) const;

    const FormatLayout& layout_;
    PagePlan& plan_;
    IndexPageCache& pages_;
    FreedPages& freed_;
    const RealIndexDefinition& index_;
    std::string_view name_;       // outlives the tree: named by the writer or the caller
    std::vector<Bytes> entries_;  // compose's list of the entries it writes, reused
};

}  // namespace jet
