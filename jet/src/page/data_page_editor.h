#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "page/data_page.h"

namespace jet {

// Changes the rows of one data page image in place. Rows lie from the page's end downwards in
// slot order; every change keeps every slot's number, order and flags and the other rows'
// bytes, moving them only as far as the change needs.
class DataPageEditor {
  public:
    DataPageEditor(const FormatLayout& layout, PageImage& image);
    // Only for looking: the changing calls below must not be used.
    DataPageEditor(const FormatLayout& layout, const PageImage& image);

    // A fresh data page of the table whose definition is at `owner`.
    static PageImage emptyPage(const FormatLayout& layout, std::uint32_t owner);

    // Error unless the rows lie as described above, inside the page.
    void requireSound(std::uint32_t pageNumber) const;

    int slotCount() const;
    std::uint16_t flags(int slot) const;
    std::size_t rowSize(int slot) const;
    std::span<const std::uint8_t> row(int slot) const;
    // Bytes not taken by rows or their offsets.
    std::size_t freeSpace() const;

    // Puts `bytes` in place of a slot's row with the given flags; false, changing nothing,
    // when the page cannot hold them.
    bool replace(int slot, std::span<const std::uint8_t> bytes, std::uint16_t flags);
    // Adds a row in a new last slot; nullopt, changing nothing, when it does not fit.
    std::optional<int> append(std::span<const std::uint8_t> bytes, std::uint16_t flags);
    void setFlags(int slot, std::uint16_t flags);

  private:
    std::size_t slotOffset(int slot) const;
    std::size_t rowStart(int slot) const;
    std::size_t rowEnd(int slot) const;
    void setSlot(int slot, std::size_t start, std::uint16_t flags);
    void setFreeSpace(std::size_t bytes);
    std::size_t lowestRowStart() const;

    const FormatLayout& layout_;
    const PageImage& view_;
    PageImage* page_;
};

}  // namespace jet
