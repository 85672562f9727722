#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/bytes.h"

namespace jet {

// Byte strings in index order: whether `a` sorts before `b`, and whether they are equal.
inline bool keyBefore(Bytes a, Bytes b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    return order < 0 || (order == 0 && a.size() < b.size());
}
inline bool sameKey(Bytes a, Bytes b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A page's content as the index tree edits it: for a leaf its entries, for a node its children,
// each with the last entry below it (key and row pointer). All in one buffer, each item's last
// entry followed by its child page (big-endian, zero on leaves), so that a node's item is
// also its entry as stored and no item takes an allocation of its own.
class IndexItems {
  public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    Bytes last(std::size_t i) const {
        return Bytes(bytes_).subspan(begin(i), ends_[i] - begin(i) - kChildSize);
    }
    // The last entry and the child page: a node page's entry.
    Bytes withChild(std::size_t i) const {
        return Bytes(bytes_).subspan(begin(i), ends_[i] - begin(i));
    }
    std::uint32_t child(std::size_t i) const {
        std::uint32_t value = 0;
        for (std::size_t at = ends_[i] - kChildSize; at < ends_[i]; ++at) {
            value = (value << 8) | bytes_[at];
        }
        return value;
    }
    // The row a leaf's entry names: the last four bytes of its last entry.
    RowPointer row(std::size_t i) const {
        const std::size_t at = ends_[i] - kChildSize - 4;
        return {
            std::uint32_t(bytes_[at]) << 16 | std::uint32_t(bytes_[at + 1]) << 8 | bytes_[at + 2],
            bytes_[at + 3]};
    }

    // The buffer's bytes before item i: its items' last entries and child pages.
    std::size_t bytesBefore(std::size_t i) const { return begin(i); }
    static constexpr std::size_t kChildSize = 4;

    void insert(std::size_t at, Bytes last, std::uint32_t child) {
        if (overlaps(last)) {
            const std::vector<std::uint8_t> copy(last.begin(), last.end());
            insert(at, copy, child);
            return;
        }
        const std::size_t length = last.size() + kChildSize;
        const std::size_t offset = begin(at);
        bytes_.insert(bytes_.begin() + std::ptrdiff_t(offset), length, 0);
        std::copy(last.begin(), last.end(), bytes_.begin() + std::ptrdiff_t(offset));
        writeChild(offset + last.size(), child);
        ends_.insert(ends_.begin() + std::ptrdiff_t(at), std::uint32_t(offset));
        for (std::size_t i = at; i < ends_.size(); ++i) ends_[i] += std::uint32_t(length);
    }
    void append(Bytes last, std::uint32_t child) { insert(size(), last, child); }

    void erase(std::size_t at) {
        const std::size_t offset = begin(at), length = ends_[at] - offset;
        bytes_.erase(bytes_.begin() + std::ptrdiff_t(offset),
                     bytes_.begin() + std::ptrdiff_t(offset + length));
        ends_.erase(ends_.begin() + std::ptrdiff_t(at));
        for (std::size_t i = at; i < ends_.size(); ++i) ends_[i] -= std::uint32_t(length);
    }

    void set(std::size_t at, Bytes last, std::uint32_t child) {
        if (overlaps(last)) {
            const std::vector<std::uint8_t> copy(last.begin(), last.end());
            set(at, copy, child);
            return;
        }
        erase(at);
        insert(at, last, child);
    }
    void setLast(std::size_t at, Bytes last) { set(at, last, child(at)); }
    void setChild(std::size_t at, std::uint32_t child) {
        writeChild(ends_[at] - kChildSize, child);
    }

    // Room for `items` more items of `bytes` in all, so that adding them allocates nothing.
    void reserve(std::size_t items, std::size_t bytes) {
        atLeast(bytes_, bytes_.size() + bytes + items * kChildSize);
        atLeast(ends_, ends_.size() + items);
    }

    // Becomes a copy of `other` with room for `items` more items of `bytes` in all, in the
    // buffers it has where they are large enough.
    void assign(const IndexItems& other, std::size_t items, std::size_t bytes) {
        atLeast(bytes_, other.bytes_.size() + bytes + items * kChildSize);
        bytes_.assign(other.bytes_.begin(), other.bytes_.end());
        atLeast(ends_, other.ends_.size() + items);
        ends_.assign(other.ends_.begin(), other.ends_.end());
    }

    // Items [from, to).
    IndexItems slice(std::size_t from, std::size_t to) const {
        IndexItems out;
        const std::size_t offset = begin(from);
        out.bytes_.assign(bytes_.begin() + std::ptrdiff_t(offset),
                          bytes_.begin() + std::ptrdiff_t(to == 0 ? 0 : ends_[to - 1]));
        for (std::size_t i = from; i < to; ++i)
            out.ends_.push_back(ends_[i] - std::uint32_t(offset));
        return out;
    }

  private:
    // Grows by half at least, so that a page edited entry by entry does not reallocate for each.
    template <typename Vector>
    static void atLeast(Vector& vector, std::size_t size) {
        if (vector.capacity() < size) vector.reserve(std::max(size, vector.capacity() * 3 / 2));
    }
    std::size_t begin(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
    bool overlaps(Bytes bytes) const {
        return !bytes.empty() && !bytes_.empty() && bytes.data() >= bytes_.data() &&
               bytes.data() < bytes_.data() + bytes_.size();
    }
    void writeChild(std::size_t at, std::uint32_t child) {
        for (std::size_t i = 0; i < kChildSize; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(child >> (8 * (kChildSize - 1 - i)));
        }
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace jet
