#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "format/bytes.h"

namespace jet {

// Byte strings in index order: whether `a` sorts before `b`, and whether they are equal.
// Compared eight bytes at a time: keys are short, and a descent compares many of them.
inline bool keyBefore(Bytes a, Bytes b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t at = 0;
    for (; at + 8 <= common; at += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x == y) continue;
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
        }
        return x < y;
    }
    for (; at < common; ++at) {
        if (a[at] != b[at]) return a[at] < b[at];
    }
    return a.size() < b.size();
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
    IndexItems() = default;
    IndexItems(const IndexItems&) = default;
    IndexItems& operator=(const IndexItems&) = default;
    // What is moved from is left with no items.
    IndexItems(IndexItems&& other) noexcept { *this = std::move(other); }
    IndexItems& operator=(IndexItems&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        ends_ = std::move(other.ends_);
        head_ = std::exchange(other.head_, 0);
        first_ = std::exchange(other.first_, 0);
        other.bytes_.clear();
        other.ends_.clear();
        return *this;
    }

    // Whether it has buffers worth reusing.
    bool holdsBuffers() const { return bytes_.capacity() > 0; }

    std::size_t size() const { return ends_.size() - first_; }
    bool empty() const { return size() == 0; }

    Bytes last(std::size_t i) const {
        return Bytes(bytes_).subspan(begin(i), end(i) - begin(i) - kChildSize);
    }
    // The last entry and the child page: a node page's entry.
    Bytes withChild(std::size_t i) const {
        return Bytes(bytes_).subspan(begin(i), end(i) - begin(i));
    }
    std::uint32_t child(std::size_t i) const {
        std::uint32_t value = 0;
        for (std::size_t at = end(i) - kChildSize; at < end(i); ++at) {
            value = (value << 8) | bytes_[at];
        }
        return value;
    }
    // The row a leaf's entry names: the last four bytes of its last entry.
    RowPointer row(std::size_t i) const {
        const std::size_t at = end(i) - kChildSize - 4;
        return {
            std::uint32_t(bytes_[at]) << 16 | std::uint32_t(bytes_[at + 1]) << 8 | bytes_[at + 2],
            bytes_[at + 3]};
    }

    // The items' bytes before item i: their last entries and child pages.
    std::size_t bytesBefore(std::size_t i) const { return begin(i) - head_; }
    static constexpr std::size_t kChildSize = 4;

    // The items on the shorter side of `at` make way, so that an item inserted or erased near
    // either end (a key's entries in row order, removed or added one after another) moves few
    // others.
    void insert(std::size_t at, Bytes last, std::uint32_t child) {
        if (overlaps(last)) {
            const std::vector<std::uint8_t> copy(last.begin(), last.end());
            insert(at, copy, child);
            return;
        }
        const std::size_t length = last.size() + kChildSize;
        if (at < size() / 2 && (head_ < length || first_ == 0)) makeRoomBefore(length);
        if (at < size() / 2 && head_ >= length && first_ > 0) {
            // The items before `at` move down into the room before the first.
            const std::size_t to = begin(at);
            std::memmove(bytes_.data() + head_ - length, bytes_.data() + head_, to - head_);
            for (std::size_t j = first_; j < first_ + at; ++j) {
                ends_[j - 1] = ends_[j] - std::uint32_t(length);
            }
            ends_[first_ + at - 1] = std::uint32_t(to);
            --first_;
            head_ -= length;
            put(to - length, last, child);
            return;
        }
        const std::size_t offset = begin(at);
        bytes_.insert(bytes_.begin() + std::ptrdiff_t(offset), length, 0);
        put(offset, last, child);
        ends_.insert(ends_.begin() + std::ptrdiff_t(first_ + at), std::uint32_t(offset));
        for (std::size_t i = first_ + at; i < ends_.size(); ++i) ends_[i] += std::uint32_t(length);
    }
    void append(Bytes last, std::uint32_t child) { insert(size(), last, child); }

    void erase(std::size_t at) {
        const std::size_t offset = begin(at), length = end(at) - offset;
        if (size() == 1) {
            clear();
        } else if (at < size() / 2) {
            // The items before `at` move up over it, leaving room before the first.
            std::memmove(bytes_.data() + head_ + length, bytes_.data() + head_, offset - head_);
            for (std::size_t j = first_ + at; j > first_; --j) {
                ends_[j] = ends_[j - 1] + std::uint32_t(length);
            }
            ++first_;
            head_ += length;
        } else {
            bytes_.erase(bytes_.begin() + std::ptrdiff_t(offset),
                         bytes_.begin() + std::ptrdiff_t(offset + length));
            ends_.erase(ends_.begin() + std::ptrdiff_t(first_ + at));
            for (std::size_t i = first_ + at; i < ends_.size(); ++i) {
                ends_[i] -= std::uint32_t(length);
            }
        }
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
    void setChild(std::size_t at, std::uint32_t child) { writeChild(end(at) - kChildSize, child); }

    // Room for `items` more items of `bytes` in all, so that adding them allocates nothing.
    void reserve(std::size_t items, std::size_t bytes) {
        atLeast(bytes_, bytes_.size() + bytes + items * kChildSize);
        atLeast(ends_, ends_.size() + items);
    }

    // Becomes a copy of `other` with room for `items` more items of `bytes` in all, in the
    // buffers it has where they are large enough.
    void assign(const IndexItems& other, std::size_t items, std::size_t bytes) {
        const std::size_t count = other.size();
        atLeast(bytes_, other.bytes_.size() - other.head_ + bytes + items * kChildSize);
        bytes_.assign(other.bytes_.begin() + std::ptrdiff_t(other.head_), other.bytes_.end());
        atLeast(ends_, count + items);
        ends_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            ends_[i] = other.ends_[other.first_ + i] - std::uint32_t(other.head_);
        }
        head_ = first_ = 0;
    }

    // Items [from, to).
    IndexItems slice(std::size_t from, std::size_t to) const {
        IndexItems out;
        const std::size_t offset = begin(from);
        out.bytes_.assign(bytes_.begin() + std::ptrdiff_t(offset),
                          bytes_.begin() + std::ptrdiff_t(begin(to)));
        for (std::size_t i = from; i < to; ++i) out.ends_.push_back(end(i) - std::uint32_t(offset));
        return out;
    }

  private:
    // Room before the first item for a few more items of about `length` bytes, in the buffers'
    // spare capacity (so that it allocates nothing): items then inserted near the front move
    // the few before them rather than the many after, all of them moving up once for the lot.
    void makeRoomBefore(std::size_t length) {
        const std::size_t bytes = std::min(bytes_.capacity() - bytes_.size(), kRoomItems * length);
        const std::size_t slots = std::min(ends_.capacity() - ends_.size(), kRoomItems);
        if (head_ + bytes < length || first_ + slots == 0) return;
        bytes_.insert(bytes_.begin() + std::ptrdiff_t(head_), bytes, 0);
        ends_.insert(ends_.begin() + std::ptrdiff_t(first_), slots, 0);
        head_ += bytes;
        first_ += slots;
        for (std::size_t i = first_; i < ends_.size(); ++i) ends_[i] += std::uint32_t(bytes);
    }
    static constexpr std::size_t kRoomItems = 8;

    // Grows by half at least, so that a page edited entry by entry does not reallocate for each.
    template <typename Vector>
    static void atLeast(Vector& vector, std::size_t size) {
        if (vector.capacity() < size) vector.reserve(std::max(size, vector.capacity() * 3 / 2));
    }
    // Where item i begins and ends in the buffer, for i up to size(): item 0 begins past the
    // room left by items erased before it.
    std::size_t begin(std::size_t i) const { return i == 0 ? head_ : ends_[first_ + i - 1]; }
    std::size_t end(std::size_t i) const { return ends_[first_ + i]; }
    bool overlaps(Bytes bytes) const {
        return !bytes.empty() && !bytes_.empty() && bytes.data() >= bytes_.data() &&
               bytes.data() < bytes_.data() + bytes_.size();
    }
    void put(std::size_t at, Bytes last, std::uint32_t child) {
        std::copy(last.begin(), last.end(), bytes_.begin() + std::ptrdiff_t(at));
        writeChild(at + last.size(), child);
    }
    void writeChild(std::size_t at, std::uint32_t child) {
        for (std::size_t i = 0; i < kChildSize; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(child >> (8 * (kChildSize - 1 - i)));
        }
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
        head_ = first_ = 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> ends_;
    // The room before the first item: its bytes in `bytes_`, its slots in `ends_`.
    std::size_t head_ = 0, first_ = 0;
};

}  // namespace jet
