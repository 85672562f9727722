#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "io/page_plan.h"
#include "io/pager.h"

namespace jet {

// The table definition's counts of distinct keys, as change after change moves them: the pager
// holds the definition's page for this, which writes the counts into it once, when the page is
// read or its commit group commits, rather than an image of the page for each change.
class HeldKeyCounts : public PageHolder {
  public:
    HeldKeyCounts(Pager& pager, std::uint32_t page) : pager_(pager), page_(page) {}
    ~HeldKeyCounts() { pager_.composeHeld(*this); }
    HeldKeyCounts(const HeldKeyCounts&) = delete;
    HeldKeyCounts& operator=(const HeldKeyCounts&) = delete;

    // The count at `offset` of the definition as the change being planned in `plan` sees it.
    std::uint32_t count(PagePlan& plan, std::size_t offset);
    // The change being planned in `plan` sets the count at `offset`: in the plan when it
    // edits the page anyway, else once it is staged.
    void set(PagePlan& plan, std::size_t offset, std::uint32_t count);
    // A change is being planned: what an earlier one set but never staged is dropped.
    void beginPlan() { pending_.clear(); }
    // The change was staged: the counts it set are held.
    void planStaged();

    PageRef compose(std::uint32_t page) override;

  private:
    using Counts = std::vector<std::pair<std::size_t, std::uint32_t>>;  // by offset
    static std::uint32_t* find(Counts& counts, std::size_t offset);

    Pager& pager_;
    const std::uint32_t page_;
    PageRef base_;  // the page's image when it was held; null while it is not
    Counts held_, pending_;
};

}  // namespace jet
