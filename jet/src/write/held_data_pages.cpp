#include "write/held_data_pages.h"

#include <algorithm>

#include "page/data_page.h"

namespace jet {
namespace {

constexpr const char* kWhat = "a data page";

// Where a slot's row starts in a sound page; the page's end for the slot past the last.
std::size_t rowEnd(const DataPageView& rows, const PageImage& image, int slot,
                   std::size_t pageSize) {
    // Rows pack downwards, so a slot's row ends where the slot before it starts; passing the slot
    // count gives the start of the last row.
    return slot == 0 ? pageSize
                     : static_cast<std::size_t>(rows.row(slot - 1).data() - image.data());
}

}  // namespace

const HeldDataPages::Page* HeldDataPages::find(std::uint32_t number) const {
    const auto held = held_.find(number);
    return held == held_.end() ? nullptr : &held->second;
}

const HeldDataPages::Page::Rewritten* HeldDataPages::rewrittenRow(const Page& page, int slot) {
    if (static_cast<std::size_t>(slot) >= page.rewrittenAt.size()) return nullptr;
    const std::uint8_t at = page.rewrittenAt[static_cast<std::size_t>(slot)];
    return at == kNotRewritten ? nullptr : &page.rewritten[at];
}

HeldDataPages::Page::Page(const FormatLayout& layout, std::uint32_t number, PageRef base)
    : number(number), base(std::move(base)), baseRows(layout, *this->base, number) {
    firstRewritten = baseRows.slotCount();
    rewrittenAt.assign(static_cast<std::size_t>(firstRewritten), kNotRewritten);
    lowest = rowEnd(baseRows, *this->base, firstRewritten, layout.pageSize);
    rowBytes = layout.pageSize - lowest;
    // A fill rewrites every row: room for them all, grown once.
    bytes.reserve(rowBytes);
}

void HeldDataPages::hold(std::uint32_t number, PageRef base) {
    // A run rewrites a page's rows one after another, then those of the next page: the page held
    // before is laid out now (as reading it does), so that a group keeps one page's rows at a
    // time rather than every page's, besides the images it has anyway.
    if (last_ && *last_ != number && held_.count(*last_)) pager_.read(*last_);
    last_ = number;
    held_.erase(number);
    held_.try_emplace(number, layout_, number, std::move(base));
    try {
        pager_.hold(number, *this);
    } catch (...) {
        held_.erase(number);
        throw;
    }
}

Bytes HeldDataPages::row(const Page& page, int slot) const {
    if (const auto* rewritten = rewrittenRow(page, slot)) {
        return Bytes(page.bytes).subspan(rewritten->at, rewritten->size);
    }
    return page.baseRows.row(slot);
}

std::uint16_t HeldDataPages::flags(const Page& page, int slot) const {
    if (const auto* rewritten = rewrittenRow(page, slot)) return rewritten->flags;
    return page.baseRows.flags(slot);
}

std::size_t HeldDataPages::freeSpace(const Page& page) const {
    const std::size_t low = layout_.pageSize - page.rowBytes;
    const std::size_t table =
        layout_.dataRowOffsets + 2 * static_cast<std::size_t>(page.baseRows.slotCount());
    return low > table ? low - table : 0;
}

void HeldDataPages::rewrite(std::uint32_t number, int slot, Bytes bytes, std::uint16_t flags) {
    Page& page = held_.at(number);
    std::uint8_t& at = page.rewrittenAt.at(static_cast<std::size_t>(slot));
    // The base page is sound: its row's size is that of its slot.
    const std::size_t oldSize =
        at == kNotRewritten ? page.baseRows.rowSize(slot) : page.rewritten[at].size;
    page.rowBytes = page.rowBytes - oldSize + bytes.size();
    page.firstRewritten = std::min(page.firstRewritten, slot);
    page.lowest = std::min(page.lowest, layout_.pageSize - page.rowBytes);
    if (at == kNotRewritten) {
        at = static_cast<std::uint8_t>(page.rewritten.size());
        page.rewritten.push_back({flags, page.bytes.size(), 0});
    }
    Page::Rewritten& rewritten = page.rewritten[at];
    // A row rewritten again reuses its bytes when the new ones fit there.
    if (bytes.size() > rewritten.size) rewritten.at = page.bytes.size();
    if (rewritten.at == page.bytes.size()) {
        page.bytes.insert(page.bytes.end(), bytes.begin(), bytes.end());
    } else {
        std::copy(bytes.begin(), bytes.end(), page.bytes.begin() + std::ptrdiff_t(rewritten.at));
    }
    rewritten.size = bytes.size();
    rewritten.flags = flags;
}

PageRef HeldDataPages::compose(std::uint32_t number) {
    const auto held = held_.find(number);
    if (held == held_.end()) throw Error("data page " + std::to_string(number) + " is not held");
    const Page& page = held->second;
    const PageImage& base = *page.base;
    auto image = std::make_shared<PageImage>(base);
    if (!page.rewritten.empty()) {
        // Rows before the first one rewritten stay where they are; the rest are packed below.
        const DataPageView& rows = page.baseRows;
        std::size_t end = rowEnd(rows, base, page.firstRewritten, layout_.pageSize);
        for (int slot = page.firstRewritten; slot < rows.slotCount(); ++slot) {
            const auto* rewritten = rewrittenRow(page, slot);
            const Bytes bytes = rewritten != nullptr
                                    ? Bytes(page.bytes).subspan(rewritten->at, rewritten->size)
                                    : rows.row(slot);
            end -= bytes.size();
            std::copy(bytes.begin(), bytes.end(), image->begin() + std::ptrdiff_t(end));
            writeU16(*image, layout_.dataRowOffsets + 2 * static_cast<std::size_t>(slot),
                     end | (rewritten != nullptr ? rewritten->flags : rows.flags(slot)), kWhat);
        }
        std::fill(image->begin() + std::ptrdiff_t(page.lowest),
                  image->begin() + std::ptrdiff_t(end), 0);
        writeU16(*image, 2, freeSpace(page), kWhat);
    }
    held_.erase(held);
    return image;
}

}  // namespace jet
