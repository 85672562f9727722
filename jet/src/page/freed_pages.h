#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace jet {

// Pages a writer's own changes freed, offered again for new pages before the file grows. A page
// is offered only once the change that freed it is saved: until its group commits, a rollback
// of that group puts the page back as it was, so nothing else may be written on it meanwhile.
// Changes are counted as the pager counts them (Pager::changesStaged, changesSaved).
class FreedPages {
  public:
    // A change is being planned while changes up to number `saved` are saved: what an earlier
    // plan freed or took but never staged is undone.
    void beginPlan(std::uint64_t saved);
    // The change being planned frees `page`.
    void freeing(std::uint32_t page) { freeing_.push_back(page); }
    // The plan was staged as change number `change`.
    void planStaged(std::uint64_t change);

    // The lowest page freed by a saved change that `stillFree` confirms, taken for the change
    // being planned; nothing when there is none. A page `stillFree` rejects is not offered again.
    std::optional<std::uint32_t> take(const std::function<bool(std::uint32_t)>& stillFree);

  private:
    std::deque<std::pair<std::uint64_t, std::uint32_t>> unsaved_;  // change, page; in order
    std::set<std::uint32_t> offered_;
    std::vector<std::uint32_t> freeing_, taken_;  // by the plan being made
    std::uint64_t saved_ = 0;
};

}  // namespace jet
