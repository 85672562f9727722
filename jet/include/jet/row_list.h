#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace jet {

// Where a row lives: its home slot, which index entries name. A moved row keeps its home slot.
struct RowId {
    std::uint32_t page = 0;
    std::uint8_t slot = 0;
    bool operator==(const RowId&) const = default;
};

// A list of rows held as runs of consecutive slots of one page: a table's rows in storage
// order take a few bytes a page rather than eight a row, so that a list of millions of rows
// stays small.
class RowList {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = RowId;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RowId;

        Iterator() = default;
        RowId operator*() const;
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        friend class RowList;
        Iterator(const RowList* list, std::size_t run, std::size_t index)
            : list_(list), run_(run), index_(index) {}

        const RowList* list_ = nullptr;
        std::size_t run_ = 0;
        std::size_t index_ = 0;
    };

    RowList() = default;
    explicit RowList(const std::vector<RowId>& rows);

    void append(RowId row);
    // Removes the row at `index`; the rows after it move up one.
    void erase(std::size_t index);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RowId operator[](std::size_t index) const;
    Iterator begin() const { return {this, 0, 0}; }
    Iterator end() const { return {this, runs_.size(), size_}; }

  private:
    // Rows start, start + 1, ... up to the next run's start: page `home >> 8`, slots from
    // `home & 0xFF` on (page numbers fit in 24 bits).
    struct Run {
        std::uint32_t start;
        std::uint32_t home;
    };
    std::size_t runOf(std::size_t index) const;
    std::size_t runEnd(std::size_t run) const {
        return run + 1 < runs_.size() ? runs_[run + 1].start : size_;
    }
    static RowId rowAt(const Run& run, std::size_t index);

    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

}  // namespace jet
