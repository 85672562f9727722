/*
 * Holds a list of row ids as runs of consecutive slots on one page, each run keeping its first
 * index and its first row packed into 32 bits. Runs stay sorted by start and cover the indexes
 * without gaps, which lookup, erase and iteration rely on.
 */
#include "jet/row_list.h"

#include <algorithm>
#include <string>

#include "format/page_format.h"
#include "jet/database.h"

namespace jet {
namespace {

// Page 5, slot 3 becomes 0x503; rowAt undoes the packing.
std::uint32_t homeOf(RowId row) {
    if (row.page > kMaxPages) {
        throw Error("page " + std::to_string(row.page) + " lies beyond the largest file");
    }
    return row.page << 8 | row.slot;
}

}  // namespace

RowList::RowList(const std::vector<RowId>& rows) {
    for (const RowId row : rows) append(row);
}

RowId RowList::rowAt(const Run& run, std::size_t index) {
    return {run.home >> 8, static_cast<std::uint8_t>((run.home & 0xFF) + (index - run.start))};
}

void RowList::append(RowId row) {
    const std::uint32_t home = homeOf(row);
    // The next slot of the last run's page extends it; slot 0 is never a next slot.
    const bool extends =
        !runs_.empty() && row.slot != 0 && home == runs_.back().home + (size_ - runs_.back().start);
    if (!extends) runs_.push_back({static_cast<std::uint32_t>(size_), home});
    ++size_;
}

// The last run that starts at or before the index: starts 0, 4 and 9 put index 6 in run 1. The
// index must be below size_.
std::size_t RowList::runOf(std::size_t index) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), index,
                         [](std::size_t i, const Run& run) { return i < run.start; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

RowId RowList::operator[](std::size_t index) const {
    if (index >= size_)
        throw Error("there is no row " + std::to_string(index) + " of " + std::to_string(size_));
    return rowAt(runs_[runOf(index)], index);
}

void RowList::erase(std::size_t index) {
    if (index >= size_) return;
    const std::size_t run = runOf(index);
    const std::size_t end = runEnd(run);
    const auto at = runs_.begin() + static_cast<std::ptrdiff_t>(run);
    if (index + 1 < end) {
        // The rows after it in its run become a run of their own, starting where it was.
        const RowId next = rowAt(*at, index + 1);
        // Its start is already the index after the removal, so the loop below leaves it alone.
        // Erasing index 2 from slots 0 to 4 leaves a run at 0 and one at 2 that begins with slot
        // 3.
        const Run rest{static_cast<std::uint32_t>(index), homeOf(next)};
        if (index == at->start) {
            *at = rest;
        } else {
            runs_.insert(at + 1, rest);
        }
    } else if (index == at->start) {
        runs_.erase(at);
    }
    for (std::size_t later = run; later < runs_.size(); ++later) {
        if (runs_[later].start > index) --runs_[later].start;
    }
    --size_;
}

RowId RowList::Iterator::operator*() const {
    return rowAt(list_->runs_[run_], index_);
}

RowList::Iterator& RowList::Iterator::operator++() {
    // Keeping the run in step with the index spares a binary search on each access.
    if (++index_ == list_->runEnd(run_)) ++run_;
    return *this;
}

}  // namespace jet
