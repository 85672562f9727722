#include "page/usage_map.h"

#include "page/data_page.h"

namespace jet {
namespace {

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

}  // namespace

std::vector<std::uint32_t> readUsageMap(Pager& pager, const FormatLayout& layout,
                                        RowPointer where) {
    const RowBytes row = rowAt(pager, layout, where, "a usage map");
    const std::uint8_t type = readU8(row.bytes, 0, "a usage map");
    std::vector<std::uint32_t> pages;
    if (type == 0) {
        const std::uint32_t start = readU32(row.bytes, 1, "a usage map");
        addMarkedPages(row.bytes.subspan(5), start, pager.pageCount(), pages);
        return pages;
    }
    if (type != 1) throw Error("a usage map has unknown type " + std::to_string(type));
    const std::uint64_t pagesPerBitmap = (layout.pageSize - 4) * 8;
    for (std::size_t i = 0; 1 + 4 * i + 4 <= row.bytes.size(); ++i) {
        const std::uint32_t bitmapPage = readU32(row.bytes, 1 + 4 * i, "a usage map");
        if (bitmapPage == 0) continue;
        const PageRef image = pager.read(bitmapPage);
        if ((*image)[0] != 0x05) {
            throw Error("page " + std::to_string(bitmapPage) +
                        " should be a usage bitmap page but has type " +
                        std::to_string((*image)[0]));
        }
        addMarkedPages(Bytes(*image).subspan(4), i * pagesPerBitmap, pager.pageCount(), pages);
    }
    return pages;
}

}  // namespace jet
