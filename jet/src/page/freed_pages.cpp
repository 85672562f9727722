/*
 * Moves page numbers between a sorted set on offer and the current plan's two lists, so an
 * abandoned plan can be undone.
 */
#include "page/freed_pages.h"

namespace jet {

void FreedPages::beginPlan() {
    offered_.insert(taken_.begin(), taken_.end());
    taken_.clear();
    freeing_.clear();
}

void FreedPages::planStaged() {
    offered_.insert(freeing_.begin(), freeing_.end());
    freeing_.clear();
    // Forgotten here, or the next beginPlan() would offer pages the staged change uses.
    taken_.clear();
}

std::optional<std::uint32_t> FreedPages::take(const std::function<bool(std::uint32_t)>& stillFree) {
    while (!offered_.empty()) {
        const std::uint32_t page = *offered_.begin();
        offered_.erase(offered_.begin());
        if (stillFree(page)) {
            taken_.push_back(page);
            return page;
        }
    }
    return std::nullopt;
}

}  // namespace jet
