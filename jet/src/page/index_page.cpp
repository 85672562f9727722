#include "page/index_page.h"

#include <string>

namespace jet {
namespace {

struct IndexPageLayout {
    std::size_t previous, next, tail, prefixLength, mask, maskSize;
};

IndexPageLayout pageLayout(const FormatLayout& layout) {
    if (layout.format == Format::Jet3) return {8, 12, 16, 20, 22, 226};
    return {12, 16, 20, 24, 27, 453};
}

// Jet 4 keeps the shared-prefix length in two bytes; Access 97 in one, the next byte being
// something else.
std::size_t readPrefixLength(const FormatLayout& layout, Bytes page, const IndexPageLayout& at) {
    if (layout.format == Format::Jet3) return readU8(page, at.prefixLength, "an index page");
    return readU16(page, at.prefixLength, "an index page");
}

void writePrefixLength(const FormatLayout& layout, PageImage& page, const IndexPageLayout& at,
                       std::size_t length) {
    writeLittleEndian(page, at.prefixLength, layout.format == Format::Jet3 ? 1 : 2, length,
                      "an index page");
}

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

IndexPage parseIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number) {
    const std::string what = "index page " + std::to_string(number);
    if (page.size() != layout.pageSize || !isIndexPage(page)) {
        throw Error(what + " is not an index page");
    }
    const IndexPageLayout at = pageLayout(layout);
    IndexPage out;
    out.leaf = hasPageType(page, PageType::IndexLeaf);
    out.owner = readU32(page, 4, what.c_str());
    out.previous = readU32(page, at.previous, what.c_str());
    out.next = readU32(page, at.next, what.c_str());
    out.tail = readU32(page, at.tail, what.c_str());
    const std::size_t prefixLength = readPrefixLength(layout, page, at);
    const std::size_t entriesStart = at.mask + at.maskSize;
    const std::size_t trailer = out.leaf ? 4 : 8;

    std::vector<std::uint8_t> prefix;
    std::size_t lastEnd = 0;
    for (std::size_t bit = 0; bit < at.maskSize * 8; ++bit) {
        if (!((page[at.mask + bit / 8] >> (bit % 8)) & 1)) continue;
        if (bit <= lastEnd || entriesStart + bit > page.size()) {
            throw Error(what + " has an entry mask that does not fit the page");
        }
        IndexEntry entry;
        const Bytes stored = page.subspan(entriesStart + lastEnd, bit - lastEnd);
        if (!out.entries.empty()) entry.bytes = prefix;
        entry.bytes.insert(entry.bytes.end(), stored.begin(), stored.end());
        if (out.entries.empty()) {
            if (prefixLength > entry.bytes.size()) throw Error(what + " has too long a prefix");
            prefix.assign(entry.bytes.begin(), entry.bytes.begin() + std::ptrdiff_t(prefixLength));
        }
        if (entry.bytes.size() < trailer) throw Error(what + " has an entry too short for it");
        const std::size_t pointerAt = entry.bytes.size() - trailer;
        entry.row.page = bigEndian(entry.bytes, pointerAt, 3);
        entry.row.slot = entry.bytes[pointerAt + 3];
        if (!out.leaf) entry.child = bigEndian(entry.bytes, pointerAt + 4, 4);
        out.entries.push_back(std::move(entry));
        lastEnd = bit;
    }
    return out;
}

bool writeIndexEntries(const FormatLayout& layout, PageImage& page,
                       const std::vector<IndexEntry>& entries) {
    const IndexPageLayout at = pageLayout(layout);
    // The page's shared prefix stays unless the entries no longer all begin with it.
    std::size_t prefixLength = entries.empty() ? 0 : readPrefixLength(layout, page, at);
    for (const IndexEntry& entry : entries) {
        std::size_t shared = 0;
        const auto& first = entries.front().bytes;
        while (shared < prefixLength && shared < entry.bytes.size() &&
               entry.bytes[shared] == first[shared]) {
            ++shared;
        }
        prefixLength = shared;
    }
    const std::size_t entriesStart = at.mask + at.maskSize;
    std::size_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        total += entries[i].bytes.size() - (i == 0 ? 0 : prefixLength);
    }
    if (entriesStart + total > page.size() || total >= at.maskSize * 8) return false;

    writePrefixLength(layout, page, at, prefixLength);
    std::fill(page.begin() + std::ptrdiff_t(at.mask), page.end(), 0);
    std::size_t end = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t skip = i == 0 ? 0 : prefixLength;
        std::copy(entries[i].bytes.begin() + std::ptrdiff_t(skip), entries[i].bytes.end(),
                  page.begin() + std::ptrdiff_t(entriesStart + end));
        end += entries[i].bytes.size() - skip;
        page[at.mask + end / 8] |= static_cast<std::uint8_t>(1u << (end % 8));
    }
    const std::size_t free = page.size() - entriesStart - end;
    writeU16(page, 2, free, "an index page");
    return true;
}

void setIndexPageLinks(const FormatLayout& layout, PageImage& page, bool leaf,
                       std::uint32_t previous, std::uint32_t next, std::uint32_t tail) {
    const IndexPageLayout at = pageLayout(layout);
    page[0] = static_cast<std::uint8_t>(leaf ? PageType::IndexLeaf : PageType::IndexNode);
    for (const auto& [offset, value] :
         {std::pair{at.previous, previous}, std::pair{at.next, next}, std::pair{at.tail, tail}}) {
        writeU32(page, offset, value, "an index page");
    }
}

}  // namespace jet
