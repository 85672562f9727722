#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace jet {

// Pages a writer's own changes freed, offered again for new pages before the file grows. A page
// is offered from the change after the one that freed it, in the same commit group or a later
// one: the file still holds the page's old bytes, which the group's journal keeps and a rollback
// writes back together with every other page of the group, so what a later change writes on
// it goes or stays with the change that freed it.
class FreedPages {
  public:
    // A change is being planned: what an earlier plan freed or took but never staged is undone.
    void beginPlan();
    // The change being planned frees `page`; it is not offered to that change itself.
    void freeing(std::uint32_t page) { freeing_.push_back(page); }
    // The plan was staged: the pages it freed are offered from now on.
    void planStaged();

    // The lowest page freed by a staged change that `stillFree` confirms, taken for the change
    // being planned; nothing when there is none. A page `stillFree` rejects is not offered again.
    std::optional<std::uint32_t> take(const std::function<bool(std::uint32_t)>& stillFree);

  private:
    std::set<std::uint32_t> offered_;
    std::vector<std::uint32_t> freeing_, taken_;  // by the plan being made
};

}  // namespace jet
