#pragma once

#include <cstdint>

#include "format/layout.h"
#include "format/page_format.h"
#include "io/pager.h"

namespace jet {

// A data page (type 0x01): table rows, or long values when "LVAL" replaces the owner.
class DataPage {
  public:
    DataPage(const FormatLayout& layout, PageRef image, std::uint32_t number);

    std::uint32_t number() const { return number_; }
    std::uint32_t owner() const;  // the TDEF page of the table whose rows live here
    bool isLongValuePage() const;
    int rowCount() const { return rowCount_; }
    std::uint16_t slotEntry(int slot) const;
    // The bytes of one slot, from its offset to the start of the slot before it.
    Bytes rowBytes(int slot) const;
    const PageRef& image() const { return image_; }

  private:
    const FormatLayout* layout_;
    PageRef image_;
    std::uint32_t number_;
    int rowCount_;
};

// One row's stored bytes, the page kept alive alongside.
struct RowBytes {
    PageRef page;
    Bytes bytes;
};

// The bytes of a table's row by its home slot, following a moved row to where it lives.
// Error when the slot holds no live row of the table at `owner`.
RowBytes locateRow(Pager& pager, const FormatLayout& layout, std::uint32_t owner, RowId row);

// Any row by pointer, flags ignored: usage maps and long values.
RowBytes rowAt(Pager& pager, const FormatLayout& layout, RowPointer where, const char* what);

}  // namespace jet
