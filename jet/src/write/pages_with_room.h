#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace jet {

// The data pages a writer left room on, by how much, so that a row that must move goes to the
// page it fills best: what a row leaves behind on its way out of one page takes the next row
// that no longer fits on its own, and a page the rows moved to is filled before another is
// made. What is noted is a hint (later rows may have grown into that room, a dropped change may
// not have left it): a page is asked how much room it has before it is chosen.
class PagesWithRoom {
  public:
    void note(std::uint32_t page, std::size_t room);

    // The page with the least room of at least `bytes`, as `room(page)` says now: its free bytes
    // (zero when it takes no more rows), or nullopt to pass it over this time. A few pages are
    // asked at most: no search grows with the file.
    template <typename Room>
    std::optional<std::uint32_t> tightest(std::size_t bytes, Room&& room) {
        std::size_t candidate = firstWith(bytes);
        for (int asked = 0; candidate < byRoom_.size() && asked < kMaxAsked; ++asked) {
            const auto [noted, page] = byRoom_[candidate];
            const std::optional<std::size_t> now = room(page);
            if (!now) {
                ++candidate;
            } else if (*now == noted) {
                return page;
            } else {
                note(page, *now);
                candidate = firstWith(bytes);
            }
        }
        // Stale notes may hide the page rows moved to last, which is the roomiest.
        if (byRoom_.empty() || byRoom_.back().first < bytes) return std::nullopt;
        const std::uint32_t roomiest = byRoom_.back().second;
        const std::optional<std::size_t> now = room(roomiest);
        if (now && *now >= bytes) return roomiest;
        if (now) note(roomiest, *now);
        return std::nullopt;
    }

  private:
    static constexpr int kMaxAsked = 8;
    // Enough for the pages a run has just left room on, and few enough to stay in a cache line
    // or two; the tightest are let go first.
    static constexpr std::size_t kMaxNoted = 64;

    std::size_t firstWith(std::size_t bytes) const;

    std::vector<std::pair<std::size_t, std::uint32_t>> byRoom_;  // by room, then page
};

}  // namespace jet
