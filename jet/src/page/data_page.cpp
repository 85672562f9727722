/*
 * Checks data pages and turns slot numbers into row bytes. A view is built first, and its bound on
 * the slot count is what row() later relies on to read slot offsets directly. locateRow() hands
 * followRow() a page reader; followRow() checks owner and flags through the small require
 * functions here and follows a moved row one step, after which row() cuts out the bytes. rowAt()
 * takes a pointer as given and checks neither owner nor flags.
 */
#include "page/data_page.h"

#include <string>

namespace jet {
namespace {

constexpr const char* kWhat = "a data page";

std::string where(std::uint32_t page, int slot) {
    return "page " + std::to_string(page) + " slot " + std::to_string(slot);
}

}  // namespace

// The size is compared before the type, and the message reads image[0] only if there is a byte to
// read. A view keeps a pointer to the image and a reference to the layout, so both must outlive
// it.
DataPageView::DataPageView(const FormatLayout& layout, const PageImage& image, std::uint32_t number)
    : layout_(layout), image_(&image), number_(number) {
    if (image.size() != layout.pageSize || !hasPageType(image, PageType::Data)) {
        throw Error("page " + std::to_string(number) + " should be a data page but has type " +
                    std::to_string(image.empty() ? 0 : image[0]));
    }
    slotCount_ = readU16(image, layout.dataRowCount, kWhat);
    if (static_cast<std::size_t>(slotCount_) > layout.maxRowsPerPage()) {
        throw Error("data page " + std::to_string(number) + " claims " +
                    std::to_string(slotCount_) + " rows, more than a page can hold");
    }
}

std::uint32_t DataPageView::owner() const {
    return readU32(*image_, kDataPageOwner, kWhat);
}

// A slot stores just its row's start; the end comes from the slot before. On a 4096-byte page with
// entries 4000 and 3950, slot 0 is bytes 4000 to 4096 and slot 1 is bytes 3950 to 4000. Equal
// start and end give an empty row, which is accepted.
Bytes DataPageView::row(int slot) const {
    if (slot < 0 || slot >= slotCount_) {
        throw Error("no " + where(number_, slot) + ": the page has " + std::to_string(slotCount_) +
                    " rows");
    }
    // Read unchecked: the constructor keeps the slot table inside the page, and the test below
    // keeps the row there.
    const std::uint8_t* const slots = image_->data() + layout_.dataRowOffsets;
    // Entries are two bytes, low byte first; the mask strips the flag bits that share the entry
    // with the offset.
    const auto entry = [slots](int s) {
        const std::size_t at = 2 * static_cast<std::size_t>(s);
        return (slots[at] | std::size_t{slots[at + 1]} << 8) & kRowOffsetMask;
    };
    const std::size_t start = entry(slot);
    const std::size_t end = slot == 0 ? layout_.pageSize : entry(slot - 1);
    if (start < slotOffset(slotCount_) || end > layout_.pageSize || start > end) {
        throw Error("row at " + where(number_, slot) + " lies outside its page (bytes " +
                    std::to_string(start) + ".." + std::to_string(end) + ")");
    }
    return Bytes(image_->data() + start, end - start);
}

// The last slot's row is taken as the lowest. If it starts inside the slot table the answer is 0,
// since the unsigned subtraction would otherwise wrap to a huge number.
std::size_t DataPageView::freeSpace() const {
    const std::size_t low = lowestRowStart();
    const std::size_t table = slotOffset(slotCount_);
    return low > table ? low - table : 0;
}

void DataPageView::requireSound() const {
    const std::size_t tableEnd = slotOffset(slotCount_);
    bool sound = slotCount_ <= kMaxRowsPerPage && tableEnd <= layout_.pageSize;
    // One pass over the slot table, which the test above keeps inside the page: each row starts
    // past the table and ends where the row of the slot before starts (the page's end for 0).
    const std::uint8_t* slots = image_->data() + layout_.dataRowOffsets;
    std::size_t end = layout_.pageSize;
    for (int s = 0; sound && s < slotCount_; ++s) {
        const std::size_t at = 2 * static_cast<std::size_t>(s);
        const std::size_t start = (slots[at] | std::size_t(slots[at + 1]) << 8) & kRowOffsetMask;
        sound = start >= tableEnd && start <= end;
        // This row's start bounds the next slot's row, so overlapping or out-of-order rows fail
        // the next test.
        end = start;
    }
    if (!sound) {
        throw Error("data page " + std::to_string(number_) +
                    " is laid out in a way this program does not change; nothing was written");
    }
}

void throwNoLiveRow(RowPointer at) {
    throw Error("no live row at " + where(at.page, at.slot));
}

void requireRowOf(const DataPageView& home, std::uint32_t owner, RowPointer at) {
    if (home.owner() != owner) {
        throw Error("page " + std::to_string(at.page) + " holds no rows of this table");
    }
}

void requireMovedDataOf(const DataPageView& moved, std::uint32_t owner, RowPointer home,
                        RowPointer target) {
    if (moved.owner() != owner) {
        throw Error("the row at " + where(home.page, home.slot) +
                    " moved to a page of another table (" + std::to_string(target.page) + ")");
    }
    // Called for its checks alone: flags() does not compare the slot with the slot count, so a bad
    // target slot has to be refused here first.
    moved.row(target.slot);
    if ((moved.flags(target.slot) & kRowReleased) == kRowMoved) {
        throw Error("the row at " + where(home.page, home.slot) +
                    " moved to a slot that moved again (" + where(target.page, target.slot) + ")");
    }
}

// Errors from reading the page or building its view pass through unchanged; those from the slot
// lookup get `what` put in front.
RowBytes rowAt(Pager& pager, const FormatLayout& layout, RowPointer at, const char* what) {
    const DataPage page(layout, pager.read(at.page), at.page);
    try {
        return {page.image(), page.row(at.slot)};
    } catch (const Error& e) {
        throw Error(std::string(what) + ": " + e.what());
    }
}

// followRow() asks for the home page first and then for at most one target page, so two references
// are enough to keep both images alive while its views point into them.
RowBytes locateRow(Pager& pager, const FormatLayout& layout, std::uint32_t owner, RowId row) {
    const PageRef home = pager.read(row.page);
    PageRef moved;
    const auto read = [&](std::uint32_t page) -> const PageImage& {
        if (page == row.page) return *home;
        moved = pager.read(page);
        return *moved;
    };
    const RowLocation location = followRow(read, layout, owner, row);
    // A row moved to another slot of its own page was served from `home`, and `moved` is still
    // null then.
    const PageRef& image = location.moved && location.moved->page != row.page ? moved : home;
    const RowPointer data = location.data();
    return {image, DataPageView(layout, *image, data.page).row(data.slot)};
}

}  // namespace jet
