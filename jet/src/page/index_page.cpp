/*
 * Reads and rewrites index pages, whose entries lie end to end with a shared prefix left out of
 * all but the first, and whose ends are marked by bits in a mask. The readers go through
 * walkIndexPage(), which checks each entry and passes it to a visitor as prefix and stored bytes.
 * Writing either lays the page out afresh with writeIndexEntries() or changes one stretch in place
 * with spliceIndexEntry(). Both writers keep the free-byte count at offset 2, from which the
 * splice works out how many entry bytes the page holds.
 */
#include "page/index_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

namespace jet {
namespace {

// The larger of the two mask sizes in pageLayout(); it sizes the copy of the mask in
// spliceIndexEntry(), so a bigger mask there needs a bigger value here.
constexpr std::size_t kMaxMaskSize = 453;

struct IndexPageLayout {
    std::size_t previous, next, tail, prefixLength, mask, maskSize;
};

// Values are in the order of the struct's fields. Entries start right after the mask: at 22 + 226
// = 248 for Jet3 and at 27 + 453 = 480 otherwise.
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

// Pointers inside entries are stored high byte first. There is no range check here;
// parseIndexPage() can rely on the walk having refused entries shorter than their pointers.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace

namespace {

// Hands each entry of a page, in order, to `visit` as the shared prefix it takes (none for the
// first) and its stored bytes, once the entry is known to be sound: every reader of a page refuses
// the same pages with the same words.
template <typename Visit>
IndexPageLinks walkIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number,
                             Visit&& visit) {
    const std::string what = "index page " + std::to_string(number);
    if (page.size() != layout.pageSize || !isIndexPage(page)) {
        throw Error(what + " is not an index page");
    }
    const IndexPageLayout at = pageLayout(layout);
    IndexPageLinks out;
    out.leaf = hasPageType(page, PageType::IndexLeaf);
    out.owner = readU32(page, 4, what.c_str());
    out.previous = readU32(page, at.previous, what.c_str());
    out.next = readU32(page, at.next, what.c_str());
    out.tail = readU32(page, at.tail, what.c_str());
    const std::size_t prefixLength = readPrefixLength(layout, page, at);
    const std::size_t entriesStart = at.mask + at.maskSize;
    // A leaf entry ends in a row pointer of 4 bytes, three for the page and one for the slot; a
    // node entry has a 4-byte child page after that.
    const std::size_t trailer = out.leaf ? 4 : 8;
    // Every entry after the first begins with the first one's prefix.
    const Bytes prefix =
        page.subspan(entriesStart, std::min(prefixLength, page.size() - entriesStart));

    // Ends are exclusive and counted from the start of the entry area, so starting at 0 makes a
    // set bit 0 an error: it would mean an empty entry.
    std::size_t lastEnd = 0;
    bool first = true;
    for (std::size_t byte = 0; byte < at.maskSize; ++byte) {
        // The bits set in this byte of the mask, each the end of an entry, lowest first.
        for (unsigned ends = page[at.mask + byte]; ends != 0; ends &= ends - 1) {
            // With mask bytes 0x00, 0x10 the first end is 8 + 4 = 12, so the first entry is bytes
            // 0 to 12 of the entry area.
            const std::size_t bit = byte * 8 + static_cast<std::size_t>(std::countr_zero(ends));
            if (bit <= lastEnd || entriesStart + bit > page.size()) {
                throw Error(what + " has an entry mask that does not fit the page");
            }
            const Bytes stored = page.subspan(entriesStart + lastEnd, bit - lastEnd);
            // The length is that of the whole entry. A later entry may store fewer bytes than its
            // trailer if the prefix supplies the rest.
            const std::size_t size = stored.size() + (first ? 0 : prefixLength);
            if (first && prefixLength > size) throw Error(what + " has too long a prefix");
            if (size < trailer) throw Error(what + " has an entry too short for it");
            // Entries are visited as they are checked, so a visitor may already have seen some
            // when a later one raises an Error.
            visit(first ? Bytes() : prefix, stored);
            first = false;
            lastEnd = bit;
        }
    }
    return out;
}

}  // namespace

// One buffer is reused for each entry, so the bytes given to `entry` hold good just for that call;
// a caller that keeps them must copy, as parseIndexPage() does.
IndexPageLinks readIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number,
                             const std::function<void(Bytes)>& entry) {
    std::vector<std::uint8_t> bytes;
    return walkIndexPage(layout, page, number, [&](Bytes prefix, Bytes stored) {
        bytes.assign(prefix.begin(), prefix.end());
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        entry(bytes);
    });
}

// Whole entries are laid end to end and `ends` holds where each stops. Entries of 10 and 12 bytes
// sharing 8 store 10 and 4 bytes on the page but give ends 10 and 22 here. After an Error `into`
// may hold the first part of the page.
IndexPageLinks readIndexEntries(const FormatLayout& layout, Bytes page, std::uint32_t number,
                                IndexPageEntries& into) {
    into.bytes.clear();
    into.ends.clear();
    return walkIndexPage(layout, page, number, [&](Bytes prefix, Bytes stored) {
        into.bytes.insert(into.bytes.end(), prefix.begin(), prefix.end());
        into.bytes.insert(into.bytes.end(), stored.begin(), stored.end());
        into.ends.push_back(into.bytes.size());
    });
}

// The walk still checks the whole page, but just two views are kept per entry and the bytes are
// joined once at the end. A page without entries leaves `last` empty.
IndexPageLinks readLastIndexEntry(const FormatLayout& layout, Bytes page, std::uint32_t number,
                                  std::vector<std::uint8_t>& last) {
    Bytes lastPrefix, lastStored;
    const IndexPageLinks links =
        walkIndexPage(layout, page, number, [&](Bytes prefix, Bytes stored) {
            lastPrefix = prefix;
            lastStored = stored;
        });
    last.assign(lastPrefix.begin(), lastPrefix.end());
    last.insert(last.end(), lastStored.begin(), lastStored.end());
    return links;
}

IndexPage parseIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number) {
    IndexPage out;
    // Entries are handed over only once the page is known to be an index page.
    const bool leaf = !page.empty() && hasPageType(page, PageType::IndexLeaf);
    const IndexPageLinks links = readIndexPage(layout, page, number, [&](Bytes bytes) {
        IndexEntry entry;
        entry.bytes.assign(bytes.begin(), bytes.end());
        // Cannot wrap: the walk refuses an entry shorter than this trailer before handing it over.
        const std::size_t pointerAt = bytes.size() - (leaf ? 4 : 8);
        entry.row.page = bigEndian(entry.bytes, pointerAt, 3);
        entry.row.slot = entry.bytes[pointerAt + 3];
        if (!leaf) entry.child = bigEndian(entry.bytes, pointerAt + 4, 4);
        out.entries.push_back(std::move(entry));
    });
    out.leaf = links.leaf;
    out.owner = links.owner;
    out.previous = links.previous;
    out.next = links.next;
    out.tail = links.tail;
    return out;
}

bool writeIndexEntries(const FormatLayout& layout, PageImage& page,
                       const std::vector<IndexEntry>& entries) {
    std::vector<Bytes> bytes;
    bytes.reserve(entries.size());
    for (const IndexEntry& entry : entries) bytes.emplace_back(entry.bytes);
    // A prefix length of 0 is a success too, so the test is for a value and not for a nonzero one.
    return writeIndexEntries(layout, page, bytes).has_value();
}

// The prefix starts as the whole first entry and shrinks with each one that differs sooner. For
// ABCD, ABCE and ABX it goes 4, 3, 2, and the stored total is 4 + 2 + 1 = 7. A lone entry is its
// own prefix, and no entries give 0 and 0.
StoredIndexEntries storedIndexEntries(std::span<const Bytes> entries) {
    // As long a shared prefix as the entries allow, as Access writes its pages: a page of one
    // key holds several times the entries a page of a short prefix does.
    std::size_t prefixLength = entries.empty() ? 0 : entries.front().size();
    for (const Bytes entry : entries) {
        std::size_t shared = 0;
        const Bytes first = entries.front();
        while (shared < prefixLength && shared < entry.size() && entry[shared] == first[shared]) {
            ++shared;
        }
        prefixLength = shared;
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        total += entries[i].size() - (i == 0 ? 0 : prefixLength);
    }
    return {prefixLength, total};
}

std::optional<std::size_t> writeIndexEntries(const FormatLayout& layout, PageImage& page,
                                             std::span<const Bytes> entries) {
    const IndexPageLayout at = pageLayout(layout);
    const auto [prefixLength, total] = storedIndexEntries(entries);
    const std::size_t entriesStart = at.mask + at.maskSize;
    // Tested before the first write, so a page that cannot hold the entries is left as it was.
    if (!indexEntriesFit(layout, total)) return std::nullopt;

    writePrefixLength(layout, page, at, prefixLength);
    // Clears old ends along with old bytes, since the loop below just sets bits. The entries must
    // therefore not be views into this page.
    std::fill(page.begin() + std::ptrdiff_t(at.mask), page.end(), 0);
    std::size_t end = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t skip = i == 0 ? 0 : prefixLength;
        std::copy(entries[i].begin() + std::ptrdiff_t(skip), entries[i].end(),
                  page.begin() + std::ptrdiff_t(entriesStart + end));
        end += entries[i].size() - skip;
        page[at.mask + end / 8] |= static_cast<std::uint8_t>(1u << (end % 8));
    }
    const std::size_t free = page.size() - entriesStart - end;
    writeU16(page, 2, free, "an index page");
    return prefixLength;
}

// Two limits apply: the bytes must fit after the mask, and the last end needs a bit in it. With
// 4096-byte pages the area has 4096 - 480 = 3616 bytes and the mask 453 * 8 = 3624 bits, so the
// area runs out first.
bool indexEntriesFit(const FormatLayout& layout, std::size_t stored) {
    const IndexPageLayout at = pageLayout(layout);
    return at.mask + at.maskSize + stored <= layout.pageSize && stored < at.maskSize * 8;
}

// Replaces `removed` stored bytes at `offset`, counted from the start of the entry area, with
// `inserted`. The prefix length stays as it is, so the caller must pass bytes in stored form,
// without the prefix unless they open the page, and a range that starts and stops at entry ends.
bool spliceIndexEntry(const FormatLayout& layout, PageImage& page, std::size_t offset,
                      std::size_t removed, Bytes inserted) {
    const IndexPageLayout at = pageLayout(layout);
    const std::size_t entriesStart = at.mask + at.maskSize;
    const std::size_t total = page.size() - entriesStart - readU16(page, 2, "an index page");
    const std::size_t after = total - removed + inserted.size();
    if (!indexEntriesFit(layout, after)) return false;
    // The mask afterwards: the ends up to `offset` stay, the inserted entry's end follows,
    // and past it the later entries' ends, moved with them; built a byte at a time.
    std::array<std::uint8_t, kMaxMaskSize> old{};
    // The new mask is built from a copy because a shift in either direction reads bytes other than
    // the one being written, and some would already be overwritten.
    std::copy_n(page.begin() + std::ptrdiff_t(at.mask), at.maskSize, old.begin());
    // Bytes outside the mask read as zero, so a shift brings in no ends from beyond it.
    const auto oldByte = [&](std::ptrdiff_t index) -> unsigned {
        return index >= 0 && std::size_t(index) < at.maskSize ? old[std::size_t(index)] : 0;
    };
    const std::ptrdiff_t by = std::ptrdiff_t(inserted.size()) - std::ptrdiff_t(removed);
    const std::size_t kept = offset, moved = offset + inserted.size();
    // Mask byte `index` moved by `by` bits.
    const auto source = [&](std::size_t index) {
        // Rounds down for negative bits as well, where plain division would round towards zero:
        // bit -3 belongs to byte -1, and (-3 - 7) / 8 gives that.
        const std::ptrdiff_t bit = std::ptrdiff_t(index * 8) - by;
        return bit >= 0 ? bit / 8 : (bit - 7) / 8;
    };
    // The bit position inside the source byte is the same for each index, as the source moves by 8
    // bits with it. At offset 20, replacing 6 bytes with 9 makes `by` 3; new byte 2 starts at old
    // bit 13, which is byte 1, part 5.
    const unsigned part = unsigned((std::ptrdiff_t(offset / 8 * 8) - by) - source(offset / 8) * 8);
    const auto shiftedByte = [&](std::ptrdiff_t whole) {
        return ((oldByte(whole) | oldByte(whole + 1) << 8) >> part) & 0xFF;
    };
    // Covers the longer of the old and new contents, so a shrinking page also loses the ends past
    // its new total.
    const std::size_t last = std::max(total, after) / 8;
    // Up to the byte of the inserted entry's end, old and moved ends meet in one byte.
    const std::size_t boundary = std::min(last, moved / 8);
    // With offset 20 and 9 bytes inserted, `moved` is 29. Byte 2 keeps ends 16 to 20 with mask
    // 0x1F, and byte 3 takes shifted ends 30 and 31 with mask 0xC0. Ends of removed entries land
    // at 29 or below and are masked out.
    for (std::size_t index = offset / 8; index <= boundary; ++index) {
        const std::size_t first = index * 8;
        // Bit i of these masks stands for end first + i.
        const unsigned keep = first > kept        ? 0
                              : first + 7 <= kept ? 0xFF
                                                  : (2u << (kept - first)) - 1;
        const unsigned shift = first + 7 <= moved ? 0
                               : first > moved    ? 0xFF
                                                  : 0xFF & ~((2u << (moved - first)) - 1);
        page[at.mask + index] =
            std::uint8_t((old[index] & keep) | (shiftedByte(source(index)) & shift));
    }
    // Past it, every end is a moved one, read from a byte that moves on with the index.
    std::size_t index = boundary + 1;
    std::ptrdiff_t whole = source(index);
    // Runs while both source bytes lie inside the mask, which spares the range checks of
    // oldByte(); the loop after it finishes the bytes near the mask's end.
    for (; index <= last && whole >= 0 && whole + 1 < std::ptrdiff_t(at.maskSize);
         ++index, ++whole) {
        const unsigned pair = old[std::size_t(whole)] | old[std::size_t(whole) + 1] << 8;
        page[at.mask + index] = std::uint8_t(pair >> part);
    }
    for (; index <= last; ++index, ++whole) {
        page[at.mask + index] = std::uint8_t(shiftedByte(whole));
    }
    // The shift mask left out the end at `moved`, so it is set here. A pure removal adds none: the
    // end at `offset` was kept and already closes the entry before.
    if (!inserted.empty()) page[at.mask + moved / 8] |= std::uint8_t(1u << (moved % 8));
    const auto area = page.begin() + std::ptrdiff_t(entriesStart);
    const auto rest = area + std::ptrdiff_t(offset + removed);
    const auto end = area + std::ptrdiff_t(total);
    // When the entries grow, the tail moves to higher addresses over itself and must be copied
    // from its last byte back, or it would overwrite bytes not yet moved.
    if (inserted.size() > removed) {
        std::copy_backward(rest, end, area + std::ptrdiff_t(after));
    } else {
        std::copy(rest, end, area + std::ptrdiff_t(offset + inserted.size()));
        std::fill(area + std::ptrdiff_t(after), end, 0);
    }
    // Copied after the tail has moved, so `inserted` must not point into this page's entry area.
    std::copy(inserted.begin(), inserted.end(), area + std::ptrdiff_t(offset));
    writeU16(page, 2, page.size() - entriesStart - after, "an index page");
    return true;
}

// Answers false for a page that is malformed, of another type or size, or still linked to others,
// where the readers would raise an Error. The size is tested first, so an empty image is not asked
// for its type.
bool isEmptyIndexLeaf(const FormatLayout& layout, Bytes page, std::uint32_t number,
                      std::uint32_t owner) {
    if (page.size() != layout.pageSize || !hasPageType(page, PageType::IndexLeaf)) return false;
    try {
        bool empty = true;
        const IndexPageLinks links =
            readIndexPage(layout, page, number, [&](Bytes) { empty = false; });
        return empty && links.owner == owner && links.previous == 0 && links.next == 0 &&
               links.tail == 0;
    } catch (const Error&) {
        return false;
    }
}

// Changes the type byte and the three links and leaves owner, prefix, mask and entries alone.
// Readers choose the trailer length by that type byte, so turning a leaf into a node or back also
// needs entries written to match.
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
