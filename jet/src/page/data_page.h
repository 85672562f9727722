#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "format/layout.h"
#include "format/page_format.h"
#include "io/pager.h"

namespace jet {

// The slotted layout of a data page (PageType::Data): table rows, or long values when
// kLongValuePageMarker replaces the owner. Rows lie from the page's end downwards in slot order,
// each slot's row running up to the start of the slot before it.
class DataPageView {
  public:
    // Error unless the page is a data page whose slot table fits in it.
    DataPageView(const FormatLayout& layout, const PageImage& image, std::uint32_t number);

    std::uint32_t number() const { return number_; }
    std::uint32_t owner() const;  // the TDEF page of the table whose rows live here
    bool isLongValuePage() const { return owner() == kLongValuePageMarker; }
    int slotCount() const { return slotCount_; }
    std::uint16_t slotEntry(int slot) const {
        return readU16(*image_, slotOffset(slot), "a data page");
    }
    std::uint16_t flags(int slot) const { return slotEntry(slot) & ~kRowOffsetMask; }
    std::size_t rowSize(int slot) const { return rowEnd(slot) - rowStart(slot); }
    // The bytes of one slot; error when they lie outside the page.
    Bytes row(int slot) const;
    // Bytes not taken by rows or their offsets.
    std::size_t freeSpace() const;

    // Error unless every row lies as described above, inside the page, and the page has no
    // more slots than a row pointer can name: what the writer requires before it changes one.
    void requireSound() const;

  protected:
    std::size_t slotOffset(int slot) const {
        return layout_.dataRowOffsets + 2 * static_cast<std::size_t>(slot);
    }
    std::size_t rowStart(int slot) const { return slotEntry(slot) & kRowOffsetMask; }
    std::size_t rowEnd(int slot) const { return slot == 0 ? layout_.pageSize : rowStart(slot - 1); }
    std::size_t lowestRowStart() const {
        return slotCount_ == 0 ? layout_.pageSize : rowStart(slotCount_ - 1);
    }

    const FormatLayout& layout_;
    const PageImage* image_;
    std::uint32_t number_;
    int slotCount_;
};

// A data page read through the pager, its image kept alive alongside.
class DataPage : public DataPageView {
  public:
    DataPage(const FormatLayout& layout, PageRef image, std::uint32_t number)
        : DataPageView(layout, *image, number), ref_(std::move(image)) {}
    const PageRef& image() const { return ref_; }

  private:
    PageRef ref_;
};

// One row's stored bytes, the page kept alive alongside.
struct RowBytes {
    PageRef page;
    Bytes bytes;
};

[[noreturn]] void throwNoLiveRow(RowPointer at);
void requireRowOf(const DataPageView& home, std::uint32_t owner, RowPointer at);
void requireMovedDataOf(const DataPageView& moved, std::uint32_t owner, RowPointer home,
                        RowPointer target);

// Where a table's row lives: its home slot and, for a moved row, the slot holding its data.
struct RowLocation {
    RowPointer home;
    std::optional<RowPointer> moved;
    RowPointer data() const { return moved.value_or(home); }
};

// Follows a table's row from its home slot; `read(page)` gives a page's image. Error when the
// slot holds no live row of the table at `owner`, or its pointer leads nowhere sound.
template <typename ReadPage>
RowLocation followRow(ReadPage&& read, const FormatLayout& layout, std::uint32_t owner, RowId row) {
    const DataPageView home(layout, read(row.page), row.page);
    const RowPointer at{row.page, row.slot};
    requireRowOf(home, owner, at);
    const Bytes homeBytes = home.row(row.slot);
    const std::uint16_t flags = home.flags(row.slot);
    if (flags & kRowDeleted) throwNoLiveRow(at);
    if (!(flags & kRowMoved)) return {at, std::nullopt};
    const RowPointer target = readRowPointer(homeBytes, 0, "a moved row's pointer");
    const DataPageView moved(layout, read(target.page), target.page);
    requireMovedDataOf(moved, owner, at, target);
    return {at, target};
}

// The bytes of a table's row by its home slot, following a moved row to where it lives.
RowBytes locateRow(Pager& pager, const FormatLayout& layout, std::uint32_t owner, RowId row);

// Any row by pointer, flags ignored: usage maps and long values.
RowBytes rowAt(Pager& pager, const FormatLayout& layout, RowPointer where, const char* what);

}  // namespace jet
