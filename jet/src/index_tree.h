#pragma once

#include <string>

#include "index_page.h"
#include "page_plan.h"
#include "table_definition.h"

namespace jet {

// Changes to one index's pages, planned as page images.
class IndexTree {
  public:
    IndexTree(const FormatLayout& layout, PagePlan& plan, const RealIndexDefinition& index,
              std::string name);

    // Removes the leaf entry naming `row`; false when none does. Found by the row it names,
    // so no key needs encoding. When it was a leaf's last entry, the node entry naming that
    // leaf is renamed after the new last one. Refused, planning nothing, where that would
    // reach further up, empty a leaf or overfill a node page.
    // `key`, when known, leads straight to the leaf; else the leaves are searched in order.
    bool removeRow(RowPointer row, const std::vector<std::uint8_t>* key = nullptr);

    // Inserts an entry (key and row pointer) in order into the leaf it belongs to. A full
    // leaf is split in two, linked, and named in the node above (a root leaf becomes a node
    // over two new leaves); new pages are marked in the index's and the global usage map.
    // Refused, planning nothing, where a node page would have to split or node pages further
    // up would have to change.
    void insert(const std::vector<std::uint8_t>& entry);

    // Whether an entry other than the one naming `except` has this key.
    bool hasKey(const std::vector<std::uint8_t>& key, RowPointer except);

  private:
    std::uint32_t leftmostLeaf();
    // The leaf where an entry of these bytes belongs, and the node above it.
    std::uint32_t leafFor(const std::vector<std::uint8_t>& bytes, std::uint32_t* parent);
    bool removeFrom(std::uint32_t page, RowPointer row);
    std::uint32_t newPage(const PageImage& like);
    void dropLeaf(std::uint32_t page, const IndexPage& leaf);
    void split(std::uint32_t page, std::uint32_t parent, const IndexPage& leaf);
    void renameChild(std::uint32_t child, const std::vector<std::uint8_t>& lastEntry);

    const FormatLayout& layout_;
    PagePlan& plan_;
    const RealIndexDefinition& index_;
    std::string name_;
};

}  // namespace jet
