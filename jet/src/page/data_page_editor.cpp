/*
 * Edits the rows of one data page directly in the caller's image, keeping them packed towards the
 * page's end. The constructor refuses a page whose rows are not in descending slot order, and
 * replace() and append() rely on that when they take the last slot's start as the lowest row byte.
 * Both finish by storing the new free space at offset 2 of the page.
 */
#include "page/data_page_editor.h"

#include <algorithm>
#include <cstring>

namespace jet {
namespace {

constexpr const char* kWhat = "a data page";

}  // namespace

DataPageEditor::DataPageEditor(const FormatLayout& layout, PageImage& image, std::uint32_t number)
    : DataPageView(layout, image, number), page_(image) {
    requireSound();
}

PageImage DataPageEditor::emptyPage(const FormatLayout& layout, std::uint32_t owner) {
    PageImage page(layout.pageSize, 0);
    page[0] = static_cast<std::uint8_t>(PageType::Data);
    page[1] = kPageSignature;
    // The slot count needs no write, as the zero fill already makes it 0.
    writeU16(page, 2, layout.pageSize - layout.dataRowOffsets, kWhat);
    writeU32(page, kDataPageOwner, owner, kWhat);
    return page;
}

void DataPageEditor::setSlot(int slot, std::size_t start, std::uint16_t flags) {
    writeU16(page_, slotOffset(slot), start | flags, kWhat);
}

void DataPageEditor::setFreeSpace(std::size_t bytes) {
    writeU16(page_, 2, bytes, kWhat);
}

// `flags` replaces the slot's old flags; it is not merged with them.
void DataPageEditor::setFlags(int slot, std::uint16_t flags) {
    row(slot);  // the slot exists
    setSlot(slot, rowStart(slot), flags);
}

// `bytes` must not point into this page, because rows are shifted before it is copied in.
bool DataPageEditor::replace(int slot, std::span<const std::uint8_t> bytes, std::uint16_t flags) {
    const std::size_t oldSize = row(slot).size();
    const std::size_t free = freeSpace();
    if (bytes.size() > oldSize + free) return false;
    const std::size_t start = rowStart(slot);
    const std::size_t low = lowestRowStart();
    // Positive when the row shrinks. With slots at 4000, 3900 and 3850, replacing slot 1's 100
    // bytes by 80 gives 20: slot 2 moves to 3870, slot 1 starts at 3920 and bytes 3850..3870 are
    // zeroed. With 120 bytes it is -20, and they start at 3830 and 3880.
    const std::ptrdiff_t shift = std::ptrdiff_t(oldSize) - std::ptrdiff_t(bytes.size());
    if (shift != 0) {
        // The rows of later slots lie below this one: move them by the difference.
        std::memmove(page_.data() + std::ptrdiff_t(low) + shift, page_.data() + low, start - low);
        // The slot table lies inside the page (requireSound): its entries are edited directly.
        std::uint8_t* entry = page_.data() + slotOffset(slot + 1);
        for (int s = slot + 1; s < slotCount(); ++s, entry += 2) {
            const unsigned value = entry[0] | unsigned(entry[1]) << 8;
            // Only the offset bits move; the flags in the same word are put back unchanged.
            const unsigned moved = unsigned(std::ptrdiff_t(value & kRowOffsetMask) + shift) |
                                   (value & ~unsigned{kRowOffsetMask});
            entry[0] = static_cast<std::uint8_t>(moved);
            entry[1] = static_cast<std::uint8_t>(moved >> 8);
        }
        if (shift > 0) std::fill_n(page_.begin() + std::ptrdiff_t(low), shift, 0);
    }
    const std::size_t newStart = std::size_t(std::ptrdiff_t(start) + shift);
    std::memcpy(page_.data() + newStart, bytes.data(), bytes.size());
    setSlot(slot, newStart, flags);
    setFreeSpace(freeSpace());
    return true;
}

std::optional<int> DataPageEditor::append(std::span<const std::uint8_t> bytes,
                                          std::uint16_t flags) {
    const int slot = slotCount();
    // The extra 2 bytes are the new slot's own entry: 50 free bytes take a row of at most 48.
    if (slot >= kMaxRowsPerPage || bytes.size() + 2 > freeSpace()) return std::nullopt;
    const std::size_t start = lowestRowStart() - bytes.size();
    std::memcpy(page_.data() + start, bytes.data(), bytes.size());
    writeU16(page_, layout_.dataRowCount, slot + 1, kWhat);
    // Must precede setFreeSpace(), since freeSpace() works out both the table's end and the lowest
    // row from this count.
    slotCount_ = slot + 1;
    setSlot(slot, start, flags);
    setFreeSpace(freeSpace());
    return slot;
}

}  // namespace jet
