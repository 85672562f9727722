/*
 * Sets or clears one page's bit in a usage map, working on the plan's pages. The first byte of the
 * map's row picks the path: 0 keeps the bitmap in the row, which is copied, changed and put back
 * through DataPageEditor; 1 keeps pointers to bitmap pages, where the bit is changed in place.
 */
#include "usage_map_editor.h"

#include <vector>

#include "data_page_editor.h"

namespace jet {
namespace {

constexpr std::size_t kInlineHeader = 5;  // type byte and start page
constexpr std::size_t kGrowthBytes = 64;  // spare bitmap added when an inline map grows

void setBit(std::uint8_t& byte, unsigned bit, bool on) {
    const auto flag = static_cast<std::uint8_t>(1u << bit);
    byte = on ? (byte | flag) : (byte & ~flag);
}

}  // namespace

void markPage(const FormatLayout& layout, PagePlan& plan, RowPointer map, std::uint32_t page,
              bool on, bool fillBeyond, const std::string& mapName) {
    PageImage& holder = plan.edit(map.page);
    DataPageEditor rows(layout, holder);
    if (map.slot >= rows.slotCount()) {
        throw Error(mapName + " points at a row that does not exist");
    }
    const auto stored = rows.row(map.slot);
    std::vector<std::uint8_t> row(stored.begin(), stored.end());
    if (row.empty()) throw Error(mapName + " is empty");

    if (row[0] == 0) {
        if (row.size() < kInlineHeader) throw Error(mapName + " is cut short");
        const std::uint32_t start = readU32(row, 1, mapName.c_str());
        // Checked before the unsigned subtraction below, which would wrap for an earlier page.
        if (page < start) {
            throw Error(mapName + " starts at page " + std::to_string(start) +
                        " and cannot take page " + std::to_string(page));
        }
        const std::uint64_t bit = page - start;
        const std::size_t needed = kInlineHeader + static_cast<std::size_t>(bit / 8) + 1;
        // With start 0, page 100 is bit 4 of bitmap byte 12, so the row needs 5 + 12 + 1 = 18
        // bytes; a shorter one grows to 82. The fill goes into all added bytes before the one bit
        // is set.
        if (row.size() < needed) {
            row.resize(needed + kGrowthBytes, fillBeyond ? 0xFF : 0x00);
        }
        setBit(row[kInlineHeader + bit / 8], static_cast<unsigned>(bit % 8), on);
        if (!rows.replace(map.slot, row, rows.flags(map.slot))) {
            throw Error(mapName + " must grow to take page " + std::to_string(page) +
                        ", but page " + std::to_string(map.page) + " has no room for it");
        }
        return;
    }
    if (row[0] != 1) throw Error(mapName + " has unknown type " + std::to_string(row[0]));
    const std::uint64_t perBitmap = (layout.pageSize - 4) * 8;
    const std::size_t index = static_cast<std::size_t>(page / perBitmap);
    // A pointer that would lie past the row's end counts as 0, like an unset one.
    const std::uint32_t bitmapPage =
        1 + 4 * index + 4 <= row.size() ? readU32(row, 1 + 4 * index, mapName.c_str()) : 0;
    if (bitmapPage == 0) {
        throw Error(mapName + " has no bitmap page for page " + std::to_string(page) +
                    "; adding one is not supported");
    }
    PageImage& bitmap = plan.edit(bitmapPage);
    if (bitmap[0] != 0x05) {
        throw Error(mapName + ": page " + std::to_string(bitmapPage) +
                    " is not a usage bitmap page");
    }
    // With 4096-byte pages a bitmap covers 4092 * 8 = 32736 pages, so page 40000 uses pointer 1
    // and bit 7264, found in byte 4 + 908.
    const std::uint64_t bit = page % perBitmap;
    setBit(bitmap[4 + bit / 8], static_cast<unsigned>(bit % 8), on);
}

}  // namespace jet
