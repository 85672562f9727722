#include "write/pages_with_room.h"

#include <algorithm>
#include <iterator>

namespace jet {

std::size_t PagesWithRoom::firstWith(std::size_t bytes) const {
    return static_cast<std::size_t>(
        std::lower_bound(byRoom_.begin(), byRoom_.end(),
                         std::pair<std::size_t, std::uint32_t>{bytes, 0}) -
        byRoom_.begin());
}

void PagesWithRoom::note(std::uint32_t page, std::size_t room) {
    // From the roomiest down: the page rows are moving to, noted again after each row, is there.
    const auto old = std::find_if(byRoom_.rbegin(), byRoom_.rend(),
                                  [page](const auto& noted) { return noted.second == page; });
    if (old != byRoom_.rend()) byRoom_.erase(std::prev(old.base()));
    if (room == 0) return;
    const std::pair<std::size_t, std::uint32_t> noted{room, page};
    byRoom_.insert(std::lower_bound(byRoom_.begin(), byRoom_.end(), noted), noted);
    if (byRoom_.size() > kMaxNoted) byRoom_.erase(byRoom_.begin());
}

}  // namespace jet
