/*
 * Sets or clears one page's bit in a usage map, a row that either holds the bitmap itself (type 0)
 * or lists the pages that hold it (type 1). The row is read through the plan and the inline bitmap
 * is tried first; if it cannot reach the page, the map becomes a reference map and the bit is set
 * on a bitmap page. A bitmap page added on the way is marked used by a nested markPage call,
 * possibly on the very map being edited, so the row must be stored before that call and read again
 * after it.
 */
#include "page/usage_map_editor.h"

#include <algorithm>
#include <vector>

#include "page/data_page_editor.h"

namespace jet {
namespace {

constexpr std::size_t kInlineHeader = 5;  // type byte and start page
constexpr std::size_t kGrowthBytes = 64;  // spare bitmap added when an inline map grows
constexpr RowPointer kGlobalMap{1, 0};

void setBit(std::uint8_t& byte, unsigned bit, bool on) {
    const auto flag = static_cast<std::uint8_t>(1u << bit);
    byte = on ? (byte | flag) : (byte & ~flag);
}

// Bits count from the lowest of each byte: with `from` 5, bit 10 is bit 2 of byte 6. The range is
// not checked, so callers keep `bit` inside the bitmap.
bool bitAt(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint64_t bit) {
    return (bytes[from + bit / 8] >> (bit % 8)) & 1;
}

// What a bit for `page` reads where a map did not cover it before.
bool uncovered(const PagePlan& plan, std::uint32_t page, bool fillBeyond) {
    return fillBeyond && page >= plan.pageCount();
}

// Edits one map for the length of one call. It keeps references to the layout, the plan and the
// name, so these must outlive it.
class MapEditor {
  public:
    MapEditor(const FormatLayout& layout, PagePlan& plan, RowPointer map, bool fillBeyond,
              const std::string& name)
        : layout_(layout),
          plan_(plan),
          map_(map),
          fillBeyond_(fillBeyond),
          name_(name),
          perBitmap_((layout.pageSize - 4) * 8) {}

    // With 4096-byte pages a bitmap page covers 4092 * 8 = 32736 pages, so page 32746 has index 1,
    // its pointer at byte 5 of the row, and its bit is bit 10: byte 5 of the bitmap page, bit 2.
    void mark(std::uint32_t page, bool on) {
        std::vector<std::uint8_t> row = readRow();
        if (row[0] == 0) {
            if (markInline(row, page, on)) return;
            promote(row, page);
            // promote has stored a new row, and marking its bitmap pages used may have changed
            // that row again, so the inline copy is out of date.
            row = readRow();
        }
        if (row[0] != 1) throw Error(name_ + " has unknown type " + std::to_string(row[0]));
        const std::size_t index = bitmapIndex(row, page);
        std::uint32_t bitmapPage = readU32(row, 1 + 4 * index, name_.c_str());
        // A zero pointer means that no bitmap page covers this part of the file yet.
        if (bitmapPage == 0) bitmapPage = addBitmapPage(index);
        PageImage& bitmap = plan_.edit(bitmapPage);
        if (bitmap[0] != 0x05) {
            throw Error(name_ + ": page " + std::to_string(bitmapPage) +
                        " is not a usage bitmap page");
        }
        const std::uint64_t bit = page % perBitmap_;
        setBit(bitmap[4 + bit / 8], static_cast<unsigned>(bit % 8), on);
    }

  private:
    // Returns a copy, which later edits of the plan do not update. The checks let callers read the
    // type byte, and the start page of an inline row, and subtract kInlineHeader from an inline
    // row's size without wrapping.
    std::vector<std::uint8_t> readRow() {
        const DataPageEditor rows(layout_, plan_.read(map_.page));
        if (map_.slot >= rows.slotCount())
            throw Error(name_ + " points at a row that does not exist");
        const auto stored = rows.row(map_.slot);
        std::vector<std::uint8_t> row(stored.begin(), stored.end());
        if (row.empty()) throw Error(name_ + " is empty");
        if (row[0] == 0 && row.size() < kInlineHeader) throw Error(name_ + " is cut short");
        return row;
    }

    bool writeRow(const std::vector<std::uint8_t>& row) {
        DataPageEditor rows(layout_, plan_.edit(map_.page));
        return rows.replace(map_.slot, row, rows.flags(map_.slot));
    }

    // False, changing nothing, when the inline bitmap cannot be made to reach the page.
    bool markInline(std::vector<std::uint8_t> row, std::uint32_t page, bool on) {
        // `row` is taken by value, so when the write fails the caller still has the original
        // inline row to hand to promote.
        const std::uint32_t start = readU32(row, 1, name_.c_str());
        // An inline bitmap runs forward from its start page and cannot grow backwards; the
        // subtraction below would wrap.
        if (page < start) return false;
        const std::uint64_t bit = page - start;
        const std::size_t needed = kInlineHeader + static_cast<std::size_t>(bit / 8) + 1;
        if (row.size() < needed) {
            const std::size_t covered = (row.size() - kInlineHeader) * 8;
            // For start 0, page 1000 and a row of 69 bytes, 5 + 125 + 1 = 131 bytes are needed and
            // the row grows to 195. Bits 512 to 1519 are new and get the value that uncovered
            // pages read, not simply zero.
            row.resize(needed + kGrowthBytes, 0);
            for (std::uint64_t added = covered; added < (row.size() - kInlineHeader) * 8; ++added) {
                const auto other = static_cast<std::uint32_t>(start + added);
                setBit(row[kInlineHeader + added / 8], static_cast<unsigned>(added % 8),
                       uncovered(plan_, other, fillBeyond_));
            }
        }
        setBit(row[kInlineHeader + bit / 8], static_cast<unsigned>(bit % 8), on);
        return writeRow(row);
    }

    // A row of 69 bytes has room for (69 - 1) / 4 = 17 pointers, so index 16 passes and index 17
    // is refused. setPointer does no check of its own and relies on this one.
    std::size_t bitmapIndex(const std::vector<std::uint8_t>& row, std::uint32_t page) const {
        const std::size_t index = static_cast<std::size_t>(page / perBitmap_);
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
        const std::uint64_t covered = (inlineRow.size() - kInlineHeader) * 8;
        std::vector<std::size_t> needed{static_cast<std::size_t>(page / perBitmap_)};
        for (std::uint64_t bit = 0; bit < covered; ++bit) {
            const std::uint64_t marked = start + bit;
            // Bits set past the end of the file, as in the global map where they mean free, need
            // no bitmap page; uncovered gives the same answer for them later.
            if (bitAt(inlineRow, kInlineHeader, bit) && marked < plan_.pageCount()) {
                needed.push_back(static_cast<std::size_t>(marked / perBitmap_));
            }
        }
        std::sort(needed.begin(), needed.end());
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        const std::size_t full = kInlineHeader + (layout_.format == Format::Jet3 ? 128 : 64);
        std::vector<std::uint8_t> row(std::max(full, inlineRow.size()), 0);
        row[0] = 1;
        // A trial write of the row without pointers finds out whether the larger size fits. If
        // not, the row falls back to the inline row's size, which leaves room for fewer pointers.
        if (!writeRow(row)) row.resize(inlineRow.size());
        // Each index is checked before the first page is appended, so a map that cannot list them
        // fails without adding pages to the plan.
        for (const std::size_t index : needed) bitmapIndex(row, std::uint32_t(index * perBitmap_));

        std::vector<std::uint32_t> added;
        // The pages are all appended before any bitmap is filled, because uncovered compares with
        // the page count: the new pages then count as part of the file and do not read as free.
        for (const std::size_t index : needed) {
            const std::uint32_t bitmapPage = plan_.append(emptyBitmapPage());
            added.push_back(bitmapPage);
            setPointer(row, index, bitmapPage);
        }
        for (std::size_t i = 0; i < needed.size(); ++i) {
            PageImage& bitmap = plan_.edit(added[i]);
            for (std::uint64_t bit = 0; bit < perBitmap_; ++bit) {
                const std::uint64_t other = needed[i] * perBitmap_ + bit;
                // Pages the inline map covered keep their bit; the others read as uncovered.
                const bool on =
                    other >= start && other < start + covered
                        ? bitAt(inlineRow, kInlineHeader, other - start)
                        : uncovered(plan_, static_cast<std::uint32_t>(other), fillBeyond_);
                setBit(bitmap[4 + bit / 8], static_cast<unsigned>(bit % 8), on);
            }
        }
        if (!writeRow(row)) {
            throw Error(name_ + " cannot be rewritten on page " + std::to_string(map_.page));
        }
        // This comes after the row is stored because the map may be the global one: the nested
        // call must find the new pointers, or it would add bitmap pages of its own. It also clears
        // free bits copied from the inline map for these pages.
        for (const std::uint32_t bitmapPage : added) markUsed(bitmapPage);
    }

    static void setPointer(std::vector<std::uint8_t>& row, std::size_t index,
                           std::uint32_t bitmapPage) {
        // The pointer is stored with its low byte first, after the type byte.
        for (std::size_t i = 0; i < 4; ++i) {
            row[1 + 4 * index + i] = static_cast<std::uint8_t>(bitmapPage >> (8 * i));
        }
    }

    // `index` must have passed bitmapIndex. Appending comes before filling, so the new page itself
    // is not taken for one past the end of the file.
    std::uint32_t addBitmapPage(std::size_t index) {
        const std::uint32_t bitmapPage = plan_.append(emptyBitmapPage());
        PageImage& bitmap = plan_.edit(bitmapPage);
        for (std::uint64_t bit = 0; bit < perBitmap_; ++bit) {
            const auto other = static_cast<std::uint32_t>(index * perBitmap_ + bit);
            setBit(bitmap[4 + bit / 8], static_cast<unsigned>(bit % 8),
                   uncovered(plan_, other, fillBeyond_));
        }
        std::vector<std::uint8_t> row = readRow();
        setPointer(row, index, bitmapPage);
        if (!writeRow(row))
            throw Error(name_ + " cannot be rewritten on page " + std::to_string(map_.page));
        // The pointer is already stored here. When the global map is being edited and the new page
        // falls in the part it covers, the nested call would otherwise find a zero pointer and add
        // yet another page.
        markUsed(bitmapPage);
        return bitmapPage;
    }

    PageImage emptyBitmapPage() const {
        PageImage image(layout_.pageSize, 0);
        image[0] = 0x05;
        image[1] = 0x01;
        return image;
    }

    // A usage bitmap page belongs to no table: the global map alone marks it used.
    void markUsed(std::uint32_t bitmapPage) {
        // The bit is cleared because set bits in the global map mean free. The name becomes a
        // temporary string that lives until the call returns, long enough for the nested editor's
        // reference.
        markPage(layout_, plan_, kGlobalMap, bitmapPage, false, true,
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
