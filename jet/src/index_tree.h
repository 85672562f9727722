#pragma once

#include <string>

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
    bool removeRow(RowPointer row);

    // Inserts an entry (key and row pointer) in order into the leaf it belongs to. Refused,
    // planning nothing, where the leaf is full (pages are not split) or node pages further
    // up would have to change.
    void insert(const std::vector<std::uint8_t>& entry);

    // Whether an entry other than the one naming `except` has this key.
    bool hasKey(const std::vector<std::uint8_t>& key, RowPointer except);

  private:
    std::uint32_t leftmostLeaf();
    void renameChild(std::uint32_t child, const std::vector<std::uint8_t>& lastEntry);

    const FormatLayout& layout_;
    PagePlan& plan_;
    const RealIndexDefinition& index_;
    std::string name_;
};

}  // namespace jet
