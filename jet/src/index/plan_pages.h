#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace jet {

// What one planned change keeps per index page. A change mostly reads and writes a handful,
// looked up one by one, and clearing them for the next change frees nothing; one that walks
// the leaves (a row's entry searched for by the row it names) gets a hash of them. A value
// found stays where it is until the next page is added.
template <typename Value>
class PlanPages {
  public:
    Value* find(std::uint32_t number) {
        if (entries_.size() > kLinear) {
            for (; indexed_ < entries_.size(); ++indexed_)
                index_[entries_[indexed_].first] = indexed_;
            const auto found = index_.find(number);
            return found == index_.end() ? nullptr : &entries_[found->second].second;
        }
        for (auto& entry : entries_) {
            if (entry.first == number) return &entry.second;
        }
        return nullptr;
    }
    const Value* find(std::uint32_t number) const {
        return const_cast<PlanPages&>(*this).find(number);
    }
    bool contains(std::uint32_t number) const { return find(number) != nullptr; }
    Value& operator[](std::uint32_t number) {
        if (Value* value = find(number)) return *value;
        return add(number, Value{});
    }
    // A page not found here yet: kept without looking for it again.
    Value& add(std::uint32_t number, Value value) {
        return entries_.emplace_back(number, std::move(value)).second;
    }
    void erase(std::uint32_t number) {
        std::erase_if(entries_, [&](const auto& entry) { return entry.first == number; });
        forgetIndex();
    }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        forgetIndex();
    }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

  private:
    static constexpr std::size_t kLinear = 16;
    void forgetIndex() {
        if (!index_.empty()) index_.clear();
        indexed_ = 0;
    }

    std::vector<std::pair<std::uint32_t, Value>> entries_;
    std::unordered_map<std::uint32_t, std::size_t> index_;  // past kLinear pages
    std::size_t indexed_ = 0;                               // entries in `index_`
};

}  // namespace jet
