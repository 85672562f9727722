#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace jet {

// A set of row slots, a bit each: the slots of a page are given room at once (a table's live
// rows number in the millions, a tree node each would take tens of megabytes).
class SlotSet {
  public:
    // Room for slots [0, slots) of `page`, none of them in the set; a page given room again
    // keeps what it had.
    void reserve(std::uint32_t page, int slots) {
        if (slots <= 0 || pages_.count(page)) return;
        pages_[page] = Room{bits_.size() * 64, slots};
        bits_.resize(bits_.size() + (static_cast<std::size_t>(slots) + 63) / 64);
    }
    // Adds a slot given room; false when it is in the set already or has no room.
    bool insert(std::uint32_t page, int slot) {
        const std::size_t at = bit(page, slot);
        if (at == kNone || holds(at)) return false;
        bits_[at / 64] |= std::uint64_t(1) << (at % 64);
        ++size_;
        return true;
    }
    bool contains(std::uint32_t page, int slot) const {
        const std::size_t at = bit(page, slot);
        return at != kNone && holds(at);
    }
    std::size_t size() const { return size_; }
    // The same room, no slot in the set.
    SlotSet emptyLike() const {
        SlotSet out;
        out.pages_ = pages_;
        out.bits_.assign(bits_.size(), 0);
        return out;
    }

  private:
    static constexpr std::size_t kNone = ~std::size_t(0);
    struct Room {
        std::size_t first;
        int slots;
    };
    std::size_t bit(std::uint32_t page, int slot) const {
        // Slots come mostly page by page, in the order of the pages or of index entries, so the
        // room of the page looked up last is kept. A page's room never changes once given.
        if (!lastFound_ || lastPage_ != page) {
            const auto found = pages_.find(page);
            if (found == pages_.end()) return kNone;
            lastPage_ = page;
            lastRoom_ = found->second;
            lastFound_ = true;
        }
        if (slot < 0 || slot >= lastRoom_.slots) return kNone;
        return lastRoom_.first + static_cast<std::size_t>(slot);
    }
    bool holds(std::size_t at) const { return (bits_[at / 64] >> (at % 64)) & 1; }

    std::unordered_map<std::uint32_t, Room> pages_;
    std::vector<std::uint64_t> bits_;
    std::size_t size_ = 0;
    mutable bool lastFound_ = false;
    mutable std::uint32_t lastPage_ = 0;
    mutable Room lastRoom_{};
};

}  // namespace jet
