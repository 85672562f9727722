#include "page/data_page_editor.h"

#include <algorithm>
#include <cstring>

namespace jet {
namespace {

constexpr const char* kWhat = "a data page";

void put16(PageImage& page, std::size_t at, std::size_t value) {
    writeU16(page, at, value, kWhat);
}
std::size_t get16(const PageImage& page, std::size_t at) {
    return readU16(page, at, kWhat);
}

}  // namespace

DataPageEditor::DataPageEditor(const FormatLayout& layout, PageImage& image)
    : layout_(layout), view_(image), page_(&image) {}

DataPageEditor::DataPageEditor(const FormatLayout& layout, const PageImage& image)
    : layout_(layout), view_(image), page_(nullptr) {}

PageImage DataPageEditor::emptyPage(const FormatLayout& layout, std::uint32_t owner) {
    PageImage page(layout.pageSize, 0);
    page[0] = static_cast<std::uint8_t>(PageType::Data);
    page[1] = kPageSignature;
    put16(page, 2, layout.pageSize - layout.dataRowOffsets);
    writeU32(page, kDataPageOwner, owner, kWhat);
    return page;
}

void DataPageEditor::requireSound(std::uint32_t pageNumber) const {
    const int n = slotCount();
    const std::size_t tableEnd = slotOffset(n);
    bool sound = n <= kMaxRowsPerPage && tableEnd <= layout_.pageSize;
    for (int s = 0; sound && s < n; ++s)
        sound = rowStart(s) >= tableEnd && rowStart(s) <= rowEnd(s);
    if (!sound) {
        throw Error("data page " + std::to_string(pageNumber) +
                    " is laid out in a way this program does not change; nothing was written");
    }
}

int DataPageEditor::slotCount() const {
    return static_cast<int>(get16(view_, layout_.dataRowCount));
}

std::size_t DataPageEditor::slotOffset(int slot) const {
    return layout_.dataRowOffsets + 2 * static_cast<std::size_t>(slot);
}

std::uint16_t DataPageEditor::flags(int slot) const {
    return static_cast<std::uint16_t>(get16(view_, slotOffset(slot)) & ~kRowOffsetMask);
}

std::size_t DataPageEditor::rowStart(int slot) const {
    return get16(view_, slotOffset(slot)) & kRowOffsetMask;
}

std::size_t DataPageEditor::rowEnd(int slot) const {
    return slot == 0 ? layout_.pageSize : rowStart(slot - 1);
}

std::size_t DataPageEditor::rowSize(int slot) const {
    return rowEnd(slot) - rowStart(slot);
}

std::span<const std::uint8_t> DataPageEditor::row(int slot) const {
    return std::span<const std::uint8_t>(view_).subspan(rowStart(slot), rowSize(slot));
}

std::size_t DataPageEditor::lowestRowStart() const {
    const int n = slotCount();
    return n == 0 ? layout_.pageSize : rowStart(n - 1);
}

std::size_t DataPageEditor::freeSpace() const {
    return lowestRowStart() - slotOffset(slotCount());
}

void DataPageEditor::setSlot(int slot, std::size_t start, std::uint16_t flags) {
    put16(*page_, slotOffset(slot), start | flags);
}

void DataPageEditor::setFreeSpace(std::size_t bytes) {
    put16(*page_, 2, bytes);
}

void DataPageEditor::setFlags(int slot, std::uint16_t flags) {
    setSlot(slot, rowStart(slot), flags);
}

bool DataPageEditor::replace(int slot, std::span<const std::uint8_t> bytes, std::uint16_t flags) {
    const std::size_t oldSize = rowSize(slot);
    const std::size_t free = freeSpace();
    if (bytes.size() > oldSize + free) return false;
    const std::size_t start = rowStart(slot);
    const std::size_t low = lowestRowStart();
    const std::ptrdiff_t shift = std::ptrdiff_t(oldSize) - std::ptrdiff_t(bytes.size());
    if (shift != 0) {
        // The rows of later slots lie below this one: move them by the difference.
        std::memmove(page_->data() + std::ptrdiff_t(low) + shift, page_->data() + low, start - low);
        for (int s = slot + 1; s < slotCount(); ++s) {
            setSlot(s, std::size_t(std::ptrdiff_t(rowStart(s)) + shift), this->flags(s));
        }
        if (shift > 0) std::fill_n(page_->begin() + std::ptrdiff_t(low), shift, 0);
    }
    const std::size_t newStart = std::size_t(std::ptrdiff_t(start) + shift);
    std::memcpy(page_->data() + newStart, bytes.data(), bytes.size());
    setSlot(slot, newStart, flags);
    setFreeSpace(freeSpace());
    return true;
}

std::optional<int> DataPageEditor::append(std::span<const std::uint8_t> bytes,
                                          std::uint16_t flags) {
    const int slot = slotCount();
    if (slot >= kMaxRowsPerPage || bytes.size() + 2 > freeSpace()) return std::nullopt;
    const std::size_t start = lowestRowStart() - bytes.size();
    std::memcpy(page_->data() + start, bytes.data(), bytes.size());
    put16(*page_, layout_.dataRowCount, static_cast<std::size_t>(slot + 1));
    setSlot(slot, start, flags);
    setFreeSpace(freeSpace());
    return slot;
}

}  // namespace jet
