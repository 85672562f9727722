#pragma once

#include <string>

#include "io/page_plan.h"
#include "page/index_page.h"
#include "table/table_definition.h"

namespace jet {

// Changes to one index's pages, planned as page images, at any depth of the tree.
//
// A node page names each child but the last by an entry holding the last entry below that
// child, followed by the child's page; its last child is its tail, named by no entry. Pages of
// one level are linked to their neighbours. A page that overflows splits in two, the node above
// naming both (the root keeps its page and becomes a node one level higher); an emptied page is
// unlinked and freed, and a root node left with one child takes that child's place. Every page
// added or freed is marked in the index's and the global usage map. What cannot be done so is
// refused, planning nothing.
class IndexTree {
  public:
    IndexTree(const FormatLayout& layout, PagePlan& plan, const RealIndexDefinition& index,
              std::string name);

    // Removes the leaf entry naming `row`; false when none does. Found by the row it names,
    // so no key needs encoding; `key`, when known, leads straight to the leaf, else the
    // leaves are searched in order.
    bool removeRow(RowPointer row, const std::vector<std::uint8_t>* key = nullptr);

    // Inserts an entry (key and row pointer) in order into the leaf it belongs to.
    void insert(const std::vector<std::uint8_t>& entry);

    // Whether an entry other than the one naming `except` has this key.
    bool hasKey(const std::vector<std::uint8_t>& key, RowPointer except);

  private:
    // A page's content: for a leaf its entries, for a node its children, each with the last
    // entry below it (key and row pointer).
    struct Item {
        std::vector<std::uint8_t> last;
        std::uint32_t child = 0;  // node pages only
    };
    using Items = std::vector<Item>;
    // One page on the way from the root to a leaf: `at` is the child taken below it, `last`
    // the last entry below it as the node above names it.
    struct Step {
        std::uint32_t page = 0;
        std::size_t at = 0;
        std::vector<std::uint8_t> last;
    };
    using Path = std::vector<Step>;

    Path pathTo(const std::vector<std::uint8_t>& bytes);
    std::uint32_t leftmostLeaf();
    Items itemsOf(std::uint32_t page, const IndexPage& stored);
    std::vector<std::uint8_t> lastBelow(std::uint32_t page);
    void store(Path& path, std::size_t level, Items items);
    void split(Path& path, std::size_t level, const IndexPage& stored, const Items& items);
    void handOver(Path& path, std::size_t level, const IndexPage& stored, const Item& only);
    void collapseRoot(std::uint32_t child);
    bool compose(PageImage& image, bool leaf, std::uint32_t previous, std::uint32_t next,
                 const Items& items) const;
    void relink(std::uint32_t page, bool previousLink, std::uint32_t to);
    std::uint32_t newPage(const PageImage& like);
    void release(std::uint32_t page, const IndexPage& stored);
    Error fault(const std::string& what) const;

    const FormatLayout& layout_;
    PagePlan& plan_;
    const RealIndexDefinition& index_;
    std::string name_;
};

}  // namespace jet
