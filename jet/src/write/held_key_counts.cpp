#include "write/held_key_counts.h"

#include "format/bytes.h"

namespace jet {

std::uint32_t* HeldKeyCounts::find(Counts& counts, std::size_t offset) {
    for (auto& [at, count] : counts) {
        if (at == offset) return &count;
    }
    return nullptr;
}

std::uint32_t HeldKeyCounts::count(PagePlan& plan, std::size_t offset) {
    if (const std::uint32_t* pending = find(pending_, offset)) return *pending;
    // Read as held; a plan that edits the page read it through the pager, which composed it.
    if (base_ && !plan.edits(page_)) {
        if (const std::uint32_t* held = find(held_, offset)) return *held;
        return readU32(*base_, offset, "a table definition");
    }
    return readU32(plan.read(page_), offset, "a table definition");
}

void HeldKeyCounts::set(PagePlan& plan, std::size_t offset, std::uint32_t count) {
    if (plan.edits(page_)) {
        // The change writes the page anyway.
        writeU32(plan.edit(page_), offset, count, "a table definition");
        std::erase_if(pending_, [&](const auto& entry) { return entry.first == offset; });
        return;
    }
    if (std::uint32_t* pending = find(pending_, offset)) {
        *pending = count;
    } else {
        pending_.emplace_back(offset, count);
    }
}

void HeldKeyCounts::planStaged() {
    if (pending_.empty()) return;
    // Read before it is held, which would compose it; once held, the page changes only by
    // being composed.
    PageRef base = base_ ? base_ : pager_.read(page_);
    // Room first, so that nothing fails once the counts begin to change.
    held_.reserve(held_.size() + pending_.size());
    if (base_) {
        pager_.holdAgain(page_);
    } else {
        pager_.hold(page_, *this);
    }
    base_ = std::move(base);
    for (const auto& [offset, count] : pending_) {
        if (std::uint32_t* kept = find(held_, offset)) {
            *kept = count;
        } else {
            held_.emplace_back(offset, count);
        }
    }
    pending_.clear();
}

PageRef HeldKeyCounts::compose(std::uint32_t page) {
    if (page != page_ || !base_) {
        throw Error("table definition page " + std::to_string(page) + " is not held");
    }
    PageImage image = *base_;
    for (const auto& [offset, count] : held_) writeU32(image, offset, count, "a table definition");
    base_.reset();
    held_.clear();
    return std::make_shared<const PageImage>(std::move(image));
}

}  // namespace jet
