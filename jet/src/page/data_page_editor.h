#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "page/data_page.h"

namespace jet {

// Changes the rows of one data page image in place. Every change keeps every slot's number,
// order and flags and the other rows' bytes, moving them only as far as the change needs.
class DataPageEditor : public DataPageView {
  public:
    // Error unless the page is sound (DataPageView::requireSound).
    DataPageEditor(const FormatLayout& layout, PageImage& image, std::uint32_t number);

    // A fresh data page of the table whose definition is at `owner`.
    static PageImage emptyPage(const FormatLayout& layout, std::uint32_t owner);

    // Puts `bytes` in place of a slot's row with the given flags; false, changing nothing,
    // when the page cannot hold them.
    bool replace(int slot, std::span<const std::uint8_t> bytes, std::uint16_t flags);
    // Adds a row in a new last slot; nullopt, changing nothing, when it does not fit.
    std::optional<int> append(std::span<const std::uint8_t> bytes, std::uint16_t flags);
    void setFlags(int slot, std::uint16_t flags);

  private:
    void setSlot(int slot, std::size_t start, std::uint16_t flags);
    void setFreeSpace(std::size_t bytes);

    PageImage& page_;
};

}  // namespace jet
