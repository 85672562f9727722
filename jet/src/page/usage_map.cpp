/*
 * Reads and changes usage maps, bitmaps with one bit per page, held either in a row or in bitmap
 * pages that the row lists. UsageMapRow interprets a row, and readUsageMap and pageMarked query
 * through it, the first from the pager and the second from a plan. Changes go through markPage to
 * a MapEditor, which sets the bit in the row if it can, else turns the row into a reference map
 * and sets it in a bitmap page. Adding bitmap pages calls markPage again on the global map, so the
 * editor can re-enter itself on the same row.
 */
#include "page/usage_map.h"

#include <algorithm>

#include "page/data_page.h"
#include "page/data_page_editor.h"

namespace jet {
namespace {

// Bits count from the lowest of each byte: with firstPage 100, byte 2 bit 3 is page 119. The sum
// is 64-bit, so a high start page cannot wrap to a low number. A set bit at or past `pageCount` is
// an error, so a map with bits set beyond the end of the file cannot be listed this way.
void addMarkedPages(Bytes bitmap, std::uint64_t firstPage, std::uint32_t pageCount,
                    std::vector<std::uint32_t>& pages) {
    for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bitmap[byte] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bitmap[byte] & (1u << bit))) continue;
            const std::uint64_t page = firstPage + byte * 8 + bit;
            if (page >= pageCount) {
                throw Error("a usage map marks page " + std::to_string(page) +
                            ", past the end of the file (" + std::to_string(pageCount) +
                            " pages; truncated?)");
            }
            pages.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

// The bitmap of a usage bitmap page; error for a page of another type.
Bytes usageBitmap(const PageImage& image, std::uint32_t number) {
    if (!hasPageType(image, PageType::UsageBitmap)) {
        throw Error("page " + std::to_string(number) +
                    " should be a usage bitmap page but has type " +
                    std::to_string(image.empty() ? 0 : image[0]));
    }
    return Bytes(image).subspan(kUsageBitmapHeader);
}

}  // namespace

// Keeps a view of the row, whose bytes must outlive this object. An inline row is checked for its
// 5-byte header, which startPage and inlineBitmap rely on; a reference row may list no slots.
UsageMapRow::UsageMapRow(Bytes row, std::string name) : row_(row), name_(std::move(name)) {
    const std::uint8_t kind = readU8(row, 0, name_.c_str());
    if (kind != static_cast<std::uint8_t>(UsageMapKind::Inline) &&
        kind != static_cast<std::uint8_t>(UsageMapKind::Reference)) {
        throw Error(name_ + " has unknown type " + std::to_string(kind));
    }
    kind_ = static_cast<UsageMapKind>(kind);
    if (kind_ == UsageMapKind::Inline) requireRange(row, 0, kUsageMapInlineHeader, name_.c_str());
}

std::uint32_t UsageMapRow::startPage() const {
    return readU32(row_, 1, name_.c_str());
}

Bytes UsageMapRow::inlineBitmap() const {
    return row_.subspan(kUsageMapInlineHeader);
}

// One kind byte, then 4 bytes per slot, with leftover bytes ignored: a 69-byte row has 17 slots.
std::size_t UsageMapRow::bitmapSlots() const {
    return (row_.size() - 1) / 4;
}

std::uint32_t UsageMapRow::bitmapPage(std::size_t index) const {
    return readU32(row_, 1 + 4 * index, name_.c_str());
}

std::optional<bool> UsageMapRow::marks(Pager& pager, const FormatLayout& layout,
                                       std::uint32_t page) const {
    // Holds the bitmap page while the shared lookup uses the reference that the lambda returns.
    PageRef held;
    return marks(layout, page, [&](std::uint32_t number) -> const PageImage& {
        held = pager.read(number);
        return *held;
    });
}

std::optional<bool> UsageMapRow::marks(PagePlan& plan, const FormatLayout& layout,
                                       std::uint32_t page) const {
    return marks(layout, page,
                 [&](std::uint32_t number) -> const PageImage& { return plan.read(number); });
}

std::optional<bool> UsageMapRow::marks(
    const FormatLayout& layout, std::uint32_t page,
    const std::function<const PageImage&(std::uint32_t)>& bitmapPageOf) const {
    if (kind_ == UsageMapKind::Inline) {
        // Checked before the subtraction, which is unsigned and would wrap.
        if (page < startPage()) return std::nullopt;
        const std::uint64_t bit = page - startPage();
        if (bit / 8 >= inlineBitmap().size()) return std::nullopt;
        return ((inlineBitmap()[bit / 8] >> (bit % 8)) & 1) != 0;
    }
    // With 4096-byte pages a bitmap covers 32736 pages, so page 40000 is slot 1, bit 7264. An
    // empty slot gives nullopt rather than false, since the map says nothing about that page.
    const std::size_t index = static_cast<std::size_t>(page / pagesPerUsageBitmap(layout));
    if (index >= bitmapSlots() || bitmapPage(index) == 0) return std::nullopt;
    const PageImage& image = bitmapPageOf(bitmapPage(index));
    const std::uint64_t bit = page % pagesPerUsageBitmap(layout);
    return ((usageBitmap(image, bitmapPage(index))[bit / 8] >> (bit % 8)) & 1) != 0;
}

// Reads both the row and its bitmap pages through the plan, so changes already planned are seen.
std::optional<bool> pageMarked(const FormatLayout& layout, PagePlan& plan, RowPointer map,
                               std::uint32_t page, const std::string& mapName) {
    const DataPageView rows(layout, plan.read(map.page), map.page);
    if (map.slot >= rows.slotCount()) throw Error(mapName + " points at a row that does not exist");
    return UsageMapRow(rows.row(map.slot), mapName).marks(plan, layout, page);
}

std::vector<std::uint32_t> readUsageMap(Pager& pager, const FormatLayout& layout,
                                        RowPointer where) {
    const RowBytes row = rowAt(pager, layout, where, "a usage map");
    const UsageMapRow map(row.bytes, "a usage map");
    std::vector<std::uint32_t> pages;
    if (map.kind() == UsageMapKind::Inline) {
        addMarkedPages(map.inlineBitmap(), map.startPage(), pager.pageCount(), pages);
        return pages;
    }
    for (std::size_t i = 0; i < map.bitmapSlots(); ++i) {
        const std::uint32_t bitmapPage = map.bitmapPage(i);
        if (bitmapPage == 0) continue;
        const PageRef image = pager.read(bitmapPage);
        // The first page comes from the slot's position, so empty slots before it still count.
        addMarkedPages(usageBitmap(*image, bitmapPage), i * pagesPerUsageBitmap(layout),
                       pager.pageCount(), pages);
    }
    return pages;
}

// Marking.
namespace {

constexpr std::size_t kGrowthBytes = 64;  // spare bitmap added when an inline map grows

void setBit(std::uint8_t& byte, unsigned bit, bool on) {
    const auto flag = static_cast<std::uint8_t>(1u << bit);
    byte = on ? (byte | flag) : (byte & ~flag);
}

// `from` is a byte offset to the start of the bitmap; `bit` counts from there.
bool bitAt(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint64_t bit) {
    return (bytes[from + bit / 8] >> (bit % 8)) & 1;
}

// What a bit for `page` reads where a map did not cover it before.
bool uncovered(const PagePlan& plan, std::uint32_t page, bool fillBeyond) {
    return fillBeyond && page >= plan.pageCount();
}

// Carries out one markPage call. It keeps references to the layout, plan and name, so it must not
// outlive them. Row edits work on a copy from readRow and take effect in the plan through
// writeRow.
class MapEditor {
  public:
    MapEditor(const FormatLayout& layout, PagePlan& plan, RowPointer map, bool fillBeyond,
              const std::string& name)
        : layout_(layout),
          plan_(plan),
          map_(map),
          fillBeyond_(fillBeyond),
          name_(name),
          perBitmap_(pagesPerUsageBitmap(layout)) {}

    void mark(std::uint32_t page, bool on) {
        std::vector<std::uint8_t> row = readRow();
        if (row[0] == static_cast<std::uint8_t>(UsageMapKind::Inline)) {
            if (markInline(row, page, on)) return;
            // promote gives the row a slot with a bitmap page for `page`, so the fresh copy is a
            // reference map and the lookup below finds that slot filled.
            promote(row, page);
            row = readRow();
        }
        const std::size_t index = bitmapIndex(row, page);
        std::uint32_t bitmapPage = readU32(row, 1 + 4 * index, name_.c_str());
        if (bitmapPage == 0) bitmapPage = addBitmapPage(index);
        // The bit is set after any new bitmap page has been filled, so `on` overrides the fill
        // value.
        PageImage& bitmap = plan_.edit(bitmapPage);
        if (!hasPageType(bitmap, PageType::UsageBitmap)) {
            throw Error(name_ + ": page " + std::to_string(bitmapPage) +
                        " is not a usage bitmap page");
        }
        const std::uint64_t bit = page % perBitmap_;
        setBit(bitmap[kUsageBitmapHeader + bit / 8], static_cast<unsigned>(bit % 8), on);
    }

  private:
    std::vector<std::uint8_t> readRow() {
        const DataPageView rows(layout_, plan_.read(map_.page), map_.page);
        if (map_.slot >= rows.slotCount())
            throw Error(name_ + " points at a row that does not exist");
        const auto stored = rows.row(map_.slot);
        std::vector<std::uint8_t> row(stored.begin(), stored.end());
        if (row.empty()) throw Error(name_ + " is empty");
        // Built for its checks alone: past this point callers can rely on a known kind and, for
        // inline rows, on the 5-byte header.
        [[maybe_unused]] const UsageMapRow known(row, name_);  // or an error
        return row;
    }

    bool writeRow(const std::vector<std::uint8_t>& row) {
        DataPageEditor rows(layout_, plan_.edit(map_.page), map_.page);
        return rows.replace(map_.slot, row, rows.flags(map_.slot));
    }

    // False, changing nothing, when the inline bitmap cannot be made to reach the page.
    bool markInline(std::vector<std::uint8_t> row, std::uint32_t page, bool on) {
        const std::uint32_t start = readU32(row, 1, name_.c_str());
        if (page < start) return false;
        const std::uint64_t bit = page - start;
        const std::size_t needed = kUsageMapInlineHeader + static_cast<std::size_t>(bit / 8) + 1;
        if (row.size() < needed) {
            const std::size_t covered = (row.size() - kUsageMapInlineHeader) * 8;
            // With start 100 and page 1000, bit 900 needs 118 bytes; the row grows to 182 and
            // covers pages 100 to 1515. The spare is part of the request: if the row does not fit
            // with it, the map is promoted.
            row.resize(needed + kGrowthBytes, 0);
            for (std::uint64_t added = covered; added < (row.size() - kUsageMapInlineHeader) * 8;
                 ++added) {
                const auto other = static_cast<std::uint32_t>(start + added);
                setBit(row[kUsageMapInlineHeader + added / 8], static_cast<unsigned>(added % 8),
                       uncovered(plan_, other, fillBeyond_));
            }
        }
        setBit(row[kUsageMapInlineHeader + bit / 8], static_cast<unsigned>(bit % 8), on);
        return writeRow(row);
    }

    std::size_t bitmapIndex(const std::vector<std::uint8_t>& row, std::uint32_t page) const {
        const std::size_t index = static_cast<std::size_t>(page / perBitmap_);
        // The whole 4-byte slot must lie in the row: 69 bytes hold index 16, which ends at 69, but
        // not 17.
        if (1 + 4 * index + 4 > row.size()) {
            throw Error(name_ + " lists usage bitmap pages up to page " +
                        std::to_string((row.size() - 1) / 4 * perBitmap_) +
                        " and cannot take page " + std::to_string(page));
        }
        return index;
    }

    // The inline map becomes a reference map, its row of the format's full size where its page
    // has room (listing bitmap pages for the largest file), else of its own: one bitmap page for
    // each part of the file where it marked a page, and for `page`.
    void promote(const std::vector<std::uint8_t>& inlineRow, std::uint32_t page) {
        const std::uint32_t start = readU32(inlineRow, 1, name_.c_str());
        const std::uint64_t covered = (inlineRow.size() - kUsageMapInlineHeader) * 8;
        std::vector<std::size_t> needed{static_cast<std::size_t>(page / perBitmap_)};
        for (std::uint64_t bit = 0; bit < covered; ++bit) {
            const std::uint64_t marked = start + bit;
            // Marks past the end of the file call for no bitmap page of their own; if their slot
            // is filled later, `fillBeyond` decides how they read.
            if (bitAt(inlineRow, kUsageMapInlineHeader, bit) && marked < plan_.pageCount()) {
                needed.push_back(static_cast<std::size_t>(marked / perBitmap_));
            }
        }
        std::sort(needed.begin(), needed.end());
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        const std::size_t full =
            kUsageMapInlineHeader + (layout_.format == Format::Jet3 ? 128 : 64);
        // Zeros leave all slots empty. The size is 133 bytes (33 slots) or 69 (17 slots), or the
        // inline row's if that is longer.
        std::vector<std::uint8_t> row(std::max(full, inlineRow.size()), 0);
        row[0] = static_cast<std::uint8_t>(UsageMapKind::Reference);
        // Writing the still empty row claims the room before any page is appended; on failure the
        // row falls back to the size it already occupies.
        if (!writeRow(row)) row.resize(inlineRow.size());
        // Called for its error alone: a slot the row cannot hold is refused before bitmap pages
        // are added.
        for (const std::size_t index : needed) bitmapIndex(row, std::uint32_t(index * perBitmap_));

        std::vector<std::uint32_t> added;
        // All pages are appended before any is filled, so uncovered() compares with the file's end
        // after them and does not report the new pages as beyond it.
        for (const std::size_t index : needed) {
            const std::uint32_t bitmapPage = plan_.append(emptyBitmapPage());
            added.push_back(bitmapPage);
            setPointer(row, index, bitmapPage);
        }
        for (std::size_t i = 0; i < needed.size(); ++i) {
            PageImage& bitmap = plan_.edit(added[i]);
            for (std::uint64_t bit = 0; bit < perBitmap_; ++bit) {
                const std::uint64_t other = needed[i] * perBitmap_ + bit;
                // Bits the inline map covered are copied, including those past the end of the
                // file; the rest get the uncovered value.
                const bool on =
                    other >= start && other < start + covered
                        ? bitAt(inlineRow, kUsageMapInlineHeader, other - start)
                        : uncovered(plan_, static_cast<std::uint32_t>(other), fillBeyond_);
                setBit(bitmap[kUsageBitmapHeader + bit / 8], static_cast<unsigned>(bit % 8), on);
            }
        }
        if (!writeRow(row)) {
            throw Error(name_ + " cannot be rewritten on page " + std::to_string(map_.page));
        }
        // Comes after the row is written because this may be the global map itself: the nested
        // call must find the new slots filled, or it would append bitmap pages for them again. It
        // also clears free bits copied from the inline map for these pages.
        for (const std::uint32_t bitmapPage : added) markUsed(bitmapPage);
    }

    static void setPointer(std::vector<std::uint8_t>& row, std::size_t index,
                           std::uint32_t bitmapPage) {
        writeU32(row, 1 + 4 * index, bitmapPage, "a usage map");
    }

    // Appends first and fills second, so the new page counts as inside the file. The row keeps its
    // length, with one slot changed, and is written before markUsed for the same reason as in
    // promote.
    std::uint32_t addBitmapPage(std::size_t index) {
        const std::uint32_t bitmapPage = plan_.append(emptyBitmapPage());
        PageImage& bitmap = plan_.edit(bitmapPage);
        for (std::uint64_t bit = 0; bit < perBitmap_; ++bit) {
            const auto other = static_cast<std::uint32_t>(index * perBitmap_ + bit);
            setBit(bitmap[kUsageBitmapHeader + bit / 8], static_cast<unsigned>(bit % 8),
                   uncovered(plan_, other, fillBeyond_));
        }
        std::vector<std::uint8_t> row = readRow();
        setPointer(row, index, bitmapPage);
        if (!writeRow(row))
            throw Error(name_ + " cannot be rewritten on page " + std::to_string(map_.page));
        markUsed(bitmapPage);
        return bitmapPage;
    }

    PageImage emptyBitmapPage() const {
        PageImage image(layout_.pageSize, 0);
        image[0] = static_cast<std::uint8_t>(PageType::UsageBitmap);
        image[1] = kPageSignature;
        return image;
    }

    // A usage bitmap page belongs to no table: the global map alone marks it used.
    void markUsed(std::uint32_t bitmapPage) {
        // Set bits mean free in the global map, so `on` is false to mark the page used. If that
        // map has no bitmap page for this number, the call adds one and marks it in turn.
        markPage(layout_, plan_, kGlobalUsageMap, bitmapPage, false, true,
                 "the file's global usage map");
    }

    const FormatLayout& layout_;
    PagePlan& plan_;
    RowPointer map_;
    bool fillBeyond_;
    const std::string& name_;
    std::uint64_t perBitmap_;
};

}  // namespace

void markPage(const FormatLayout& layout, PagePlan& plan, RowPointer map, std::uint32_t page,
              bool on, bool fillBeyond, const std::string& mapName) {
    MapEditor(layout, plan, map, fillBeyond, mapName).mark(page, on);
}

}  // namespace jet
