#include "page/data_page.h"

#include <cstring>

namespace jet {
namespace {

std::string where(std::uint32_t page, int slot) {
    return "page " + std::to_string(page) + " slot " + std::to_string(slot);
}

}  // namespace

DataPage::DataPage(const FormatLayout& layout, PageRef image, std::uint32_t number)
    : layout_(&layout), image_(std::move(image)), number_(number) {
    const Bytes bytes(*image_);
    if (!hasPageType(bytes, PageType::Data)) {
        throw Error("page " + std::to_string(number) + " should be a data page but has type " +
                    std::to_string(bytes[0]));
    }
    rowCount_ = readU16(bytes, layout.dataRowCount, "a data page");
    if (static_cast<std::size_t>(rowCount_) > layout.maxRowsPerPage()) {
        throw Error("data page " + std::to_string(number) + " claims " + std::to_string(rowCount_) +
                    " rows, more than a page can hold");
    }
}

std::uint32_t DataPage::owner() const {
    return readU32(Bytes(*image_), kDataPageOwner, "a data page");
}

bool DataPage::isLongValuePage() const {
    return owner() == kLongValuePageMarker;
}

std::uint16_t DataPage::slotEntry(int slot) const {
    return readU16(Bytes(*image_), layout_->dataRowOffsets + 2 * static_cast<std::size_t>(slot),
                   "a data page");
}

Bytes DataPage::rowBytes(int slot) const {
    if (slot < 0 || slot >= rowCount_) {
        throw Error("no " + where(number_, slot) + ": the page has " + std::to_string(rowCount_) +
                    " rows");
    }
    const std::size_t start = slotEntry(slot) & kRowOffsetMask;
    const std::size_t end = slot == 0 ? layout_->pageSize : (slotEntry(slot - 1) & kRowOffsetMask);
    const std::size_t tableEnd = layout_->dataRowOffsets + 2 * static_cast<std::size_t>(rowCount_);
    if (start < tableEnd || end > layout_->pageSize || start > end) {
        throw Error("row at " + where(number_, slot) + " lies outside its page (bytes " +
                    std::to_string(start) + ".." + std::to_string(end) + ")");
    }
    return Bytes(*image_).subspan(start, end - start);
}

RowBytes rowAt(Pager& pager, const FormatLayout& layout, RowPointer at, const char* what) {
    const DataPage page(layout, pager.read(at.page), at.page);
    try {
        return {page.image(), page.rowBytes(at.slot)};
    } catch (const Error& e) {
        throw Error(std::string(what) + ": " + e.what());
    }
}

RowBytes locateRow(Pager& pager, const FormatLayout& layout, std::uint32_t owner, RowId row) {
    const DataPage home(layout, pager.read(row.page), row.page);
    if (home.owner() != owner || home.isLongValuePage()) {
        throw Error("page " + std::to_string(row.page) + " holds no rows of this table");
    }
    const Bytes homeBytes = home.rowBytes(row.slot);
    const std::uint16_t entry = home.slotEntry(row.slot);
    if (entry & kRowDeleted) throw Error("no live row at " + where(row.page, row.slot));
    if (!(entry & kRowMoved)) return {home.image(), homeBytes};
    const RowPointer target = readRowPointer(homeBytes, 0, "a moved row's pointer");
    const DataPage moved(layout, pager.read(target.page), target.page);
    if (moved.owner() != owner || moved.isLongValuePage()) {
        throw Error("the row at " + where(row.page, row.slot) +
                    " moved to a page of another table (" + std::to_string(target.page) + ")");
    }
    const Bytes movedBytes = moved.rowBytes(target.slot);
    if ((moved.slotEntry(target.slot) & (kRowMoved | kRowDeleted)) == kRowMoved) {
        throw Error("the row at " + where(row.page, row.slot) +
                    " moved to a slot that moved again (" + where(target.page, target.slot) + ")");
    }
    return {moved.image(), movedBytes};
}

}  // namespace jet
