#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "format/bytes.h"
#include "format/layout.h"
#include "format/page_format.h"
#include "io/pager.h"

namespace jet {

// One entry of an index page, its shared prefix restored: the key bytes, the row it names and,
// on node pages, the child page below.
struct IndexEntry {
    std::vector<std::uint8_t> bytes;  // key, then the 3-byte page and 1-byte row (big-endian)
    RowPointer row;
    std::uint32_t child = 0;  // node pages only
};

// An index page (type 0x03 node, 0x04 leaf) as stored.
struct IndexPage {
    bool leaf = true;
    std::uint32_t owner = 0;  // the table definition's page
    std::uint32_t previous = 0, next = 0, tail = 0;
    std::vector<IndexEntry> entries;
};

IndexPage parseIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number);

// An index page's type and links.
struct IndexPageLinks {
    bool leaf = true;
    std::uint32_t owner = 0;
    std::uint32_t previous = 0, next = 0, tail = 0;
};

// Reads an index page without a copy per entry: each entry in order, its shared prefix
// restored, is handed to `entry` in a buffer reused from one entry to the next.
IndexPageLinks readIndexPage(const FormatLayout& layout, Bytes page, std::uint32_t number,
                             const std::function<void(Bytes)>& entry);
// A page's entries, each as stored (its shared prefix restored), one after another in one
// buffer reused from page to page.
struct IndexPageEntries {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    Bytes entry(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return Bytes(bytes).subspan(begin, ends[i] - begin);
    }
};
// The same into `into`, its buffers reused: for reading many pages.
IndexPageLinks readIndexEntries(const FormatLayout& layout, Bytes page, std::uint32_t number,
                                IndexPageEntries& into);
// The same, keeping only the last entry, its shared prefix restored, in `last`: empty when the
// page holds none. Refuses what readIndexPage refuses, in the same words.
IndexPageLinks readLastIndexEntry(const FormatLayout& layout, Bytes page, std::uint32_t number,
                                  std::vector<std::uint8_t>& last);

// Puts `entries` in place of a page's entries: the shared-prefix length kept where the
// entries allow, the entry mask, entry area and free space rewritten; every other header byte
// stays. False, changing nothing, when they do not fit the page.
bool writeIndexEntries(const FormatLayout& layout, PageImage& page,
                       const std::vector<IndexEntry>& entries);
// The same for entries given as their bytes; gives the shared-prefix length it kept, or
// nothing when they do not fit.
std::optional<std::size_t> writeIndexEntries(const FormatLayout& layout, PageImage& page,
                                             std::span<const Bytes> entries);

// How writeIndexEntries stores `entries`: the shared prefix it keeps, and the bytes of the
// entry area they then take.
struct StoredIndexEntries {
    std::size_t prefix = 0;
    std::size_t bytes = 0;
};
StoredIndexEntries storedIndexEntries(std::span<const Bytes> entries);

// Whether entries taking `stored` bytes of the entry area, as stored, fit an index page.
bool indexEntriesFit(const FormatLayout& layout, std::size_t stored);

// Changes, in one place, the entries of a page that writeIndexEntries wrote last, when their
// shared prefix stays: `removed` bytes at `offset` in the entry area, whole entries as stored,
// give way to `inserted`, one entry as stored or none. What it writes is what
// writeIndexEntries would for the entries after the change; false, changing nothing, when
// they do not fit.
bool spliceIndexEntry(const FormatLayout& layout, PageImage& page, std::size_t offset,
                      std::size_t removed, Bytes inserted);

// Whether a page is an index leaf of the table at `owner` that holds no entry and links to no
// page, as a page the index no longer uses is left.
bool isEmptyIndexLeaf(const FormatLayout& layout, Bytes page, std::uint32_t number,
                      std::uint32_t owner);

// Sets a page's type (leaf or node) and its links to the previous, next and tail pages.
void setIndexPageLinks(const FormatLayout& layout, PageImage& page, bool leaf,
                       std::uint32_t previous, std::uint32_t next, std::uint32_t tail);

}  // namespace jet
