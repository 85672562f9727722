/*
 * Holds back freed pages until the change that freed them is saved, then offers them for reuse.
 */
#include "page/freed_pages.h"

namespace jet {

void FreedPages::beginPlan(std::uint64_t saved) {
    saved_ = saved;
    // Pages taken by a plan that never reached planStaged() go back on offer.
    offered_.insert(taken_.begin(), taken_.end());
    taken_.clear();
    freeing_.clear();
}

void FreedPages::planStaged(std::uint64_t change) {
    for (const std::uint32_t page : freeing_) unsaved_.emplace_back(change, page);
    freeing_.clear();
    taken_.clear();
}

std::optional<std::uint32_t> FreedPages::take(const std::function<bool(std::uint32_t)>& stillFree) {
    // Stopping at the first unsaved entry relies on changes being queued in ascending order.
    while (!unsaved_.empty() && unsaved_.front().first <= saved_) {
        offered_.insert(unsaved_.front().second);
        unsaved_.pop_front();
    }
    while (!offered_.empty()) {
        const std::uint32_t page = *offered_.begin();
        // A page that fails `stillFree` is dropped, not offered again.
        offered_.erase(offered_.begin());
        if (stillFree(page)) {
            taken_.push_back(page);
            return page;
        }
    }
    return std::nullopt;
}

}  // namespace jet
