/*
 * Changes an index tree by parsing planned pages, editing their entry lists in memory and writing
 * the lists back into the plan. insert and removeRow find a leaf through leafFor or along the leaf
 * chain, then repair what the change disturbs: the node entry that repeats a leaf's last entry,
 * the links between neighbouring leaves and the usage maps. The top page keeps the number
 * index_.firstPage, as leaf or as node. Loops over page links are bounded by the plan's page
 * count, so circular links cannot hold them forever.
 */
#include "index_tree.h"

#include <algorithm>
#include <cstring>

#include "index_page.h"
#include "usage_map_editor.h"

namespace jet {

IndexTree::IndexTree(const FormatLayout& layout, PagePlan& plan, const RealIndexDefinition& index,
                     std::string name)
    : layout_(layout), plan_(plan), index_(index), name_(std::move(name)) {}

std::uint32_t IndexTree::leftmostLeaf() {
    std::uint32_t page = index_.firstPage;
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
        if (current.leaf) return page;
        page = current.entries.empty() ? current.tail : current.entries.front().child;
    }
    throw Error("index " + name_ + ": its node pages lead to no leaf");
}

// The key only shortens the search. A leaf entry is the key, the row's page in three bytes, high
// byte first, and the slot: page 0x123, slot 4 ends in 00 01 23 04. If the expected leaf lacks
// that exact entry, the search restarts at the leftmost leaf and goes by row alone.
bool IndexTree::removeRow(RowPointer row, const std::vector<std::uint8_t>* key) {
    if (key) {
        std::vector<std::uint8_t> probe = *key;
        probe.insert(probe.end(), {static_cast<std::uint8_t>(row.page >> 16),
                                   static_cast<std::uint8_t>(row.page >> 8),
                                   static_cast<std::uint8_t>(row.page), row.slot});
        const std::uint32_t page = leafFor(probe, nullptr);
        const IndexPage leaf = parseIndexPage(layout_, plan_.read(page), page);
        if (std::any_of(leaf.entries.begin(), leaf.entries.end(),
                        [&](const IndexEntry& e) { return e.bytes == probe; })) {
            return removeFrom(page, row);
        }
    }
    return removeFrom(leftmostLeaf(), row);
}

bool IndexTree::removeFrom(std::uint32_t page, RowPointer row) {
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const PageImage& image = plan_.read(page);
        IndexPage leaf = parseIndexPage(layout_, image, page);
        const auto found = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                                        [&](const IndexEntry& e) { return e.row == row; });
        if (found == leaf.entries.end()) {
            if (leaf.next == 0) break;
            page = leaf.next;
            continue;
        }
        // The node above names a leaf by its last entry: with A, C, F in the leaf, removing F
        // renames it to C. The rename comes before the erase because it reads the entry before
        // `found`, and because a refusal then throws before this leaf is edited.
        if (found + 1 == leaf.entries.end() && page != index_.firstPage) {
            if (leaf.entries.size() == 1) {
                dropLeaf(page, leaf);
                return true;
            }
            renameChild(page, (found - 1)->bytes);
        }
        leaf.entries.erase(found);
        if (!writeIndexEntries(layout_, plan_.edit(page), leaf.entries)) {
            throw Error("index " + name_ + ": leaf page " + std::to_string(page) +
                        " cannot hold its entries");
        }
        return true;
    }
    return false;
}

// Reads forward from the lowest entry the key could have, the key and four zero bytes. For key 7F
// 10 that is 7F 10 00 00 00 00, and 7F 10 00 01 23 04 counts as a match. The walk crosses into the
// next leaf because a run of equal keys may go on there.
bool IndexTree::hasKey(const std::vector<std::uint8_t>& key, RowPointer except) {
    std::vector<std::uint8_t> lowest = key;
    lowest.insert(lowest.end(), 4, 0x00);
    std::uint32_t page = leafFor(lowest, nullptr);
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage leaf = parseIndexPage(layout_, plan_.read(page), page);
        for (const IndexEntry& entry : leaf.entries) {
            if (entry.bytes < lowest) continue;
            const bool sameKey = entry.bytes.size() == key.size() + 4 &&
                                 std::equal(key.begin(), key.end(), entry.bytes.begin());
            if (!sameKey) return false;  // past every entry of this key
            if (!(entry.row == except)) return true;
        }
        if (leaf.next == 0) return false;
        page = leaf.next;
    }
    throw Error("index " + name_ + ": its leaf pages link in a loop");
}

// A node entry is its child's last entry plus four bytes of page number, which are cut off before
// comparing. With entries 10 for page 5 and 20 for page 6 and tail 7, bytes 15 and 20 lead to page
// 6 and 25 to page 7. `parent` stays as the caller set it when the top page is itself a leaf.
std::uint32_t IndexTree::leafFor(const std::vector<std::uint8_t>& bytes, std::uint32_t* parent) {
    std::uint32_t page = index_.firstPage;
    IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
    for (std::uint32_t steps = 0; !current.leaf; ++steps) {
        if (steps > plan_.pageCount()) throw Error("index " + name_ + ": its node pages loop");
        // The first child whose last entry is not below `bytes`; else the tail.
        std::uint32_t child = current.tail;
        for (const IndexEntry& entry : current.entries) {
            if (!std::lexicographical_compare(entry.bytes.begin(), entry.bytes.end() - 4,
                                              bytes.begin(), bytes.end())) {
                child = entry.child;
                break;
            }
        }
        // A node may lack a tail; bytes above all its entries then go to its last child.
        if (child == 0 && !current.entries.empty()) child = current.entries.back().child;
        if (parent) *parent = page;
        page = child;
        current = parseIndexPage(layout_, plan_.read(page), page);
    }
    return page;
}

void IndexTree::insert(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t parent = 0;
    const std::uint32_t page = leafFor(bytes, &parent);
    IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
    IndexEntry entry;
    entry.bytes = bytes;
    const auto at = std::lower_bound(
        current.entries.begin(), current.entries.end(), entry,
        [](const IndexEntry& a, const IndexEntry& b) { return a.bytes < b.bytes; });
    // Entries with equal keys still differ in the row's four bytes, so this refuses only the same
    // key for the same row.
    if (at != current.entries.end() && at->bytes == bytes) {
        throw Error("index " + name_ + " already has this entry");
    }
    const bool last = at == current.entries.end();
    current.entries.insert(at, std::move(entry));
    // Written to a copy first: when the entries do not fit, the plan still holds the old leaf, and
    // split takes over with the list that already includes the new entry.
    PageImage trial = plan_.read(page);
    if (!writeIndexEntries(layout_, trial, current.entries)) {
        split(page, parent, current);
        return;
    }
    // Happens at a tail, or at the last child of a node that has none: renameChild leaves the top
    // node's tail unnamed and raises the other's name. It may throw, so it runs before the leaf is
    // edited.
    if (last && page != index_.firstPage) renameChild(page, bytes);
    plan_.edit(page) = std::move(trial);
}

namespace {

// Forms what leafFor takes apart: the entry, then the child's number in four bytes, high byte
// first. Page 300 adds 00 00 01 2C.
std::vector<std::uint8_t> nodeEntry(const IndexEntry& last, std::uint32_t child) {
    std::vector<std::uint8_t> bytes = last.bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(child >> shift));
    }
    return bytes;
}

}  // namespace

// The new page still carries the links and entries of `like`, so the caller must overwrite both.
// It is cleared in the global map, where a set mark means free, and set in the index's own map.
std::uint32_t IndexTree::newPage(const PageImage& like) {
    PageImage image(like.begin(), like.end());
    const std::uint32_t page = plan_.append(std::move(image));
    markPage(layout_, plan_, RowPointer{1, 0}, page, false, true, "the file's global usage map");
    markPage(layout_, plan_, index_.usageMap, page, true, false, "the usage map of index " + name_);
    return page;
}

// `leaf` already includes the new entry and is too big for its page. Of 101 entries the left half
// gets 50 and the right 51; at least two are needed, as left.back() is read below.
void IndexTree::split(std::uint32_t page, std::uint32_t parent, const IndexPage& leaf) {
    const auto middle = leaf.entries.begin() + std::ptrdiff_t(leaf.entries.size() / 2);
    const std::vector<IndexEntry> left(leaf.entries.begin(), middle);
    const std::vector<IndexEntry> right(middle, leaf.entries.end());
    const auto full = [&](std::uint32_t number) {
        return Error("index " + name_ + ": page " + std::to_string(number) +
                     " cannot take the entries of a split");
    };
    const PageImage like = plan_.read(page);
    if (page == index_.firstPage) {
        // The root keeps its page number, which the table definition names: it becomes a
        // node over two new leaves.
        const std::uint32_t first = newPage(like);
        const std::uint32_t second = newPage(like);
        PageImage& a = plan_.edit(first);
        setIndexPageLinks(layout_, a, true, 0, second, 0);
        if (!writeIndexEntries(layout_, a, left)) throw full(first);
        PageImage& b = plan_.edit(second);
        setIndexPageLinks(layout_, b, true, first, 0, 0);
        if (!writeIndexEntries(layout_, b, right)) throw full(second);
        PageImage& root = plan_.edit(page);
        // Only the first leaf gets an entry; the second is the tail, which needs no name, so
        // entries added at its end later leave the root alone.
        setIndexPageLinks(layout_, root, false, 0, 0, second);
        IndexEntry named;
        named.bytes = nodeEntry(left.back(), first);
        if (!writeIndexEntries(layout_, root, {named})) throw full(page);
        return;
    }
    if (parent != index_.firstPage) {
        throw Error("index " + name_ + ": leaf page " + std::to_string(page) +
                    " is full, and splitting it would change node pages above its own, which is "
                    "not supported yet");
    }
    // The left half keeps the old page number, so the leaf before it needs no change. With page 12
    // between 9 and 15 and page 40 added, the chain becomes 9, 12, 40, 15.
    const std::uint32_t added = newPage(like);
    PageImage& r = plan_.edit(added);
    setIndexPageLinks(layout_, r, true, page, leaf.next, 0);
    if (!writeIndexEntries(layout_, r, right)) throw full(added);
    PageImage& l = plan_.edit(page);
    setIndexPageLinks(layout_, l, true, leaf.previous, added, leaf.tail);
    if (!writeIndexEntries(layout_, l, left)) throw full(page);
    if (leaf.next != 0) {
        PageImage& after = plan_.edit(leaf.next);
        const IndexPage next = parseIndexPage(layout_, after, leaf.next);
        setIndexPageLinks(layout_, after, next.leaf, added, next.next, next.tail);
    }
    IndexPage node = parseIndexPage(layout_, plan_.read(parent), parent);
    IndexEntry forLeft, forRight;
    forLeft.bytes = nodeEntry(left.back(), page);
    forRight.bytes = nodeEntry(right.back(), added);
    const auto named = std::find_if(node.entries.begin(), node.entries.end(),
                                    [&](const IndexEntry& e) { return e.child == page; });
    std::uint32_t tail = node.tail;
    // A named leaf gets its entry replaced and the right half's put after it, which keeps the node
    // in order. If the leaf was the tail, the left half needs a name for the first time and the
    // new page becomes the tail.
    if (named != node.entries.end()) {
        *named = forLeft;
        node.entries.insert(named + 1, forRight);
    } else if (node.tail == page) {
        node.entries.push_back(forLeft);
        tail = added;
    } else {
        throw Error("index " + name_ + ": node page " + std::to_string(parent) +
                    " does not name leaf page " + std::to_string(page));
    }
    PageImage& top = plan_.edit(parent);
    setIndexPageLinks(layout_, top, false, node.previous, node.next, tail);
    if (!writeIndexEntries(layout_, top, node.entries)) {
        throw Error("index " + name_ + ": node page " + std::to_string(parent) +
                    " is full, and splitting node pages is not supported yet");
    }
}

void IndexTree::dropLeaf(std::uint32_t page, const IndexPage& leaf) {
    const std::uint32_t parent = index_.firstPage;
    IndexPage node = parseIndexPage(layout_, plan_.read(parent), parent);
    const auto refuse = [&] {
        return Error("index " + name_ + ": the row's entry is the only one on leaf page " +
                     std::to_string(page) +
                     ", and removing that leaf would change node pages other than the top one, "
                     "which is not supported yet");
    };
    if (node.leaf) throw refuse();
    const auto named = std::find_if(node.entries.begin(), node.entries.end(),
                                    [&](const IndexEntry& e) { return e.child == page; });
    // Given entries for pages 5 and 6 and tail 7, dropping 6 leaves 5 and tail 7, while dropping 7
    // leaves 5 and makes 6 the tail. With an entry for 5 alone and tail 7, dropping either would
    // leave no entries and is refused.
    std::uint32_t tail = node.tail;
    if (named != node.entries.end()) {
        node.entries.erase(named);
    } else if (node.tail == page && !node.entries.empty()) {
        tail = node.entries.back().child;  // the child before it becomes the tail
        node.entries.pop_back();
    } else {
        throw refuse();
    }
    if (node.entries.empty()) throw refuse();  // a top node naming its tail only
    PageImage& top = plan_.edit(parent);
    setIndexPageLinks(layout_, top, false, node.previous, node.next, tail);
    if (!writeIndexEntries(layout_, top, node.entries)) throw refuse();
    // Unlinked from its neighbours, emptied, and handed back as a free page.
    if (leaf.previous != 0) {
        PageImage& image = plan_.edit(leaf.previous);
        const IndexPage before = parseIndexPage(layout_, image, leaf.previous);
        setIndexPageLinks(layout_, image, before.leaf, before.previous, leaf.next, before.tail);
    }
    if (leaf.next != 0) {
        PageImage& image = plan_.edit(leaf.next);
        const IndexPage after = parseIndexPage(layout_, image, leaf.next);
        setIndexPageLinks(layout_, image, after.leaf, leaf.previous, after.next, after.tail);
    }
    PageImage& emptied = plan_.edit(page);
    setIndexPageLinks(layout_, emptied, true, 0, 0, 0);
    writeIndexEntries(layout_, emptied, {});
    markPage(layout_, plan_, index_.usageMap, page, false, false,
             "the usage map of index " + name_);
    markPage(layout_, plan_, RowPointer{1, 0}, page, true, true, "the file's global usage map");
}

// Searches breadth first from the top page, since callers do not pass the parent. `nodes` grows as
// children are found, leaves among them, which are skipped when their turn comes.
void IndexTree::renameChild(std::uint32_t child, const std::vector<std::uint8_t>& lastEntry) {
    // Node entries name a child page by the child's last entry; the tail child has none.
    std::vector<std::uint32_t> nodes{index_.firstPage};
    for (std::size_t next = 0; next < nodes.size() && next <= plan_.pageCount(); ++next) {
        const std::uint32_t page = nodes[next];
        IndexPage node = parseIndexPage(layout_, plan_.read(page), page);
        if (node.leaf) continue;
        for (std::size_t i = 0; i < node.entries.size(); ++i) {
            IndexEntry& entry = node.entries[i];
            if (entry.child != child) {
                nodes.push_back(entry.child);
                continue;
            }
            if (i + 1 == node.entries.size() && page != index_.firstPage) {
                throw Error("index " + name_ +
                            ": removing the row's entry would change node page " +
                            std::to_string(page) +
                            " and the node pages above it, which is not supported yet");
            }
            // The child's number is saved before the bytes are replaced: name F for page 12
            // becomes C, still followed by 00 00 00 0C.
            const std::vector<std::uint8_t> childBytes(entry.bytes.end() - 4, entry.bytes.end());
            entry.bytes = lastEntry;
            entry.bytes.insert(entry.bytes.end(), childBytes.begin(), childBytes.end());
            if (!writeIndexEntries(layout_, plan_.edit(page), node.entries)) {
                throw Error("index " + name_ + ": node page " + std::to_string(page) +
                            " is full, and splitting node pages is not supported yet");
            }
            return;
        }
        if (node.tail == child) {
            // The top node's tail has no name to change, so an insert at the very end of the index
            // needs nothing here.
            if (page == index_.firstPage) return;
            throw Error("index " + name_ + ": leaf page " + std::to_string(child) +
                        " is the tail of node page " + std::to_string(page) +
                        ", and changing the node pages above it is not supported yet");
        }
        if (node.tail != 0) nodes.push_back(node.tail);
    }
    throw Error("index " + name_ + ": no node page names leaf page " + std::to_string(child));
}

}  // namespace jet
