#include "index/index_tree.h"

#include <algorithm>
#include <cstdint>

#include "page/usage_map.h"

namespace jet {
namespace {

// The first of items [0, count) that is not below `bytes` (the items being in order), looked
// for first at `guess`: right there, it costs two comparisons; else they narrow the search.
template <typename Less>
std::size_t firstNotBelow(std::size_t count, Less below, std::size_t guess = SIZE_MAX) {
    std::size_t low = 0, high = count;
    if (guess <= count) {
        if (guess > 0 && !below(guess - 1)) {
            high = guess - 1;
        } else if (guess < count && below(guess)) {
            low = guess + 1;
        } else {
            return guess;
        }
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (below(middle)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Whether two leaf entries have one key: all but the row pointer alike.
bool sameKeyAs(Bytes entry, Bytes other) {
    return entry.size() == other.size() && entry.size() >= 4 &&
           std::equal(entry.begin(), entry.end() - 4, other.begin());
}

std::vector<std::uint8_t> copyOf(Bytes bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

IndexTree::IndexTree(const FormatLayout& layout, PagePlan& plan, IndexPageCache& pages,
                     FreedPages& freed, const RealIndexDefinition& index, std::string_view name)
    : layout_(layout), plan_(plan), pages_(pages), freed_(freed), index_(index), name_(name) {}

Error IndexTree::fault(const std::string& what) const {
    return Error("index " + std::string(name_) + ": " + what);
}

std::vector<std::uint8_t> IndexTree::lastBelow(std::uint32_t page) {
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const Page current = read(page);
        const Items& entries = current->entries;
        if (current->leaf) {
            if (entries.empty()) return {};
            return copyOf(entries.last(entries.size() - 1));
        }
        if (current->tail != 0) {
            page = current->tail;
        } else if (!entries.empty()) {
            page = entries.child(entries.size() - 1);
        } else {
            throw fault("node page " + std::to_string(page) + " names no child");
        }
    }
    throw fault("its node pages loop");
}

// Whether a node's tail is a child of its own, named by no entry; pages that also name it by
// an entry are read alike.
bool IndexTree::namesTail(std::uint32_t page, const ParsedIndexPage& stored) {
    const Items& entries = stored.entries;
    if (stored.leaf || stored.tail == 0 ||
        (!entries.empty() && entries.child(entries.size() - 1) == stored.tail)) {
        return false;
    }
    if (stored.tail == page) throw fault("node page " + std::to_string(page) + " is its own tail");
    return true;
}

IndexTree::Items IndexTree::itemsOf(std::uint32_t page, const ParsedIndexPage& stored,
                                    const Bytes* last) {
    // Room for the tail and for an entry inserted, as a rule, so that neither reallocates.
    Items items = pages_.spareItems();
    items.assign(stored.entries, 2, 512);
    if (namesTail(page, stored)) {
        items.append(last ? *last : Bytes(lastBelow(stored.tail)), stored.tail);
    }
    return items;
}

std::size_t IndexTree::childFor(std::uint32_t page, const ParsedIndexPage& node, Bytes bytes,
                                std::size_t guess) {
    const Items& entries = node.entries;
    const std::size_t children = entries.size() + (namesTail(page, node) ? 1 : 0);
    if (children == 0) throw fault("node page " + std::to_string(page) + " names no child");
    // The first child whose last entry is not below `bytes`; else the last child.
    return firstNotBelow(
        children - 1, [&](std::size_t i) { return keyBefore(entries.last(i), bytes); }, guess);
}

std::uint32_t IndexTree::leafFor(Bytes bytes) {
    std::uint32_t page = index_.firstPage;
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const Page stored = read(page);
        if (stored->leaf) return page;
        const std::size_t at = childFor(page, *stored, bytes);
        page = at < stored->entries.size() ? stored->entries.child(at) : stored->tail;
    }
    throw fault("its node pages loop");
}

IndexTree::Path IndexTree::pathTo(Bytes bytes, std::vector<std::size_t>* descent) {
    Path path;
    path.reserve(4);  // the depth of all but the largest trees
    std::uint32_t page = index_.firstPage;
    Step next;
    bool lastChildren = true;  // every child taken so far its node's last
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        Page stored = read(page);
        next.page = page;
        path.push_back(std::move(next));
        next = Step{};
        if (stored->leaf) {
            if (lastChildren && path.size() > 1 && path[1].lastUnread) {
                // The last leaf: the index's last entry is its own.
                const Items& entries = stored->entries;
                settleLast(path, entries.empty() ? std::vector<std::uint8_t>{}
                                                 : copyOf(entries.last(entries.size() - 1)));
            }
            return path;
        }
        const Items& entries = stored->entries;
        const std::size_t level = path.size() - 1;
        const std::size_t at =
            childFor(page, *stored, bytes,
                     descent && level < descent->size() ? (*descent)[level] : kNoGuess);
        if (descent) {
            if (descent->size() <= level) descent->resize(level + 1);
            (*descent)[level] = at;
        }
        path.back().at = at;
        // The tail, or the last entry where no tail of its own follows.
        lastChildren = lastChildren && (at == entries.size() ||
                                        (at + 1 == entries.size() && !namesTail(page, *stored)));
        if (at < entries.size()) {
            next.last = entries.last(at);
            next.namedBy = std::move(stored);
            page = next.namedBy->entries.child(at);
        } else if (path.size() > 1) {
            // The last entry below a node is the last below its tail, as the node above names
            // it; only the root's is not named.
            next.last = path.back().last;
            next.namedBy = path.back().namedBy;
            next.lastUnread = path.back().lastUnread;
            page = stored->tail;
        } else {
            next.lastUnread = true;
            page = stored->tail;
        }
    }
    throw fault("its node pages loop");
}

void IndexTree::settleLast(Path& path) {
    if (path.size() > 1 && path[1].lastUnread) settleLast(path, lastBelow(path[1].page));
}

void IndexTree::settleLast(Path& path, std::vector<std::uint8_t> last) {
    path[1].own = std::move(last);
    for (std::size_t level = 1; level < path.size() && path[level].lastUnread; ++level) {
        path[level].last = path[1].own;
        path[level].lastUnread = false;
    }
}

std::uint32_t IndexTree::leftmostLeaf() {
    std::uint32_t page = index_.firstPage;
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const Page current = read(page);
        if (current->leaf) return page;
        page = current->entries.empty() ? current->tail : current->entries.child(0);
    }
    throw fault("its node pages lead to no leaf");
}

std::optional<bool> IndexTree::keyAround(const Items& items, std::size_t at, Bytes key,
                                         RowPointer except) {
    const auto ofKey = [&](std::size_t i) {
        const Bytes entry = items.last(i);
        return entry.size() == key.size() + 4 && std::equal(key.begin(), key.end(), entry.begin());
    };
    // Below `at`: resolved by an entry below the key's, else it may go on on the page before.
    bool below = false;
    for (std::size_t i = at; i-- > 0;) {
        if (!ofKey(i)) {
            below = true;
            break;
        }
        if (!(items.row(i) == except)) return true;
    }
    for (std::size_t i = at; i < items.size(); ++i) {
        if (!ofKey(i)) return below ? std::optional<bool>(false) : std::nullopt;
        if (!(items.row(i) == except)) return true;
    }
    return std::nullopt;  // it may go on on the page after
}

bool IndexTree::changeHeldLeaf(const Path& path, const Page& stored, Change change, Bytes entry,
                               bool newLast) {
    const std::uint32_t page = path.back().page;
    const Items& items = stored->entries;
    const std::size_t count = items.size();
    const bool inserted = change.kind == Change::Inserted;
    if (!stored->leaf || !stored->writtenPrefix || plan_.edits(page) ||
        !pages_.holds(page, stored)) {
        return false;
    }
    // The last entry, which the node above names, does not change; but for a new last entry
    // where the caller renames the leaf above. A new first entry is stored whole once the page
    // is composed, the one before it then only past the prefix.
    if (inserted && count == 0) return false;
    if (change.at + (inserted ? 0 : 1) >= count && !(inserted && newLast)) return false;
    if (path.size() > 1 && !sameKey(items.last(count - 1), path.back().last)) return false;
    const std::size_t prefix = *stored->writtenPrefix;
    std::size_t bytes = items.bytesBefore(count) - Items::kChildSize * count;
    if (inserted) {
        const Bytes first = items.last(0);
        if (entry.size() <= prefix || entry.size() < 4 ||
            !std::equal(first.begin(), first.begin() + std::ptrdiff_t(prefix), entry.begin()) ||
            (change.at == 0 && first.size() <= prefix)) {
            return false;
        }
        bytes += entry.size();
    } else {
        bytes -= items.last(change.at).size();
    }
    const std::size_t after = inserted ? count + 1 : count - 1;
    if (!indexEntriesFit(layout_, bytes - prefix * (after - 1))) return false;
    pages_.changeHeld(page, inserted, change.at, entry);
    return true;
}

std::optional<bool> IndexTree::removeFrom(Path& path, Bytes bytes, Bytes key, RowPointer row,
                                          std::optional<std::size_t> found) {
    const std::uint32_t page = path.back().page;
    const Page stored = read(page);
    const auto position = [&](const Items& entries) {
        return found ? *found : firstNotBelow(entries.size(), [&](std::size_t i) {
            return keyBefore(entries.last(i), bytes);
        });
    };
    {
        const Items& entries = stored->entries;
        const std::size_t at = position(entries);
        const auto named = [&](std::size_t i) {
            return i < entries.size() && sameKey(entries.last(i), bytes);
        };
        if (named(at) && !named(at + 1) &&
            changeHeldLeaf(path, stored, Change{at, Change::Removed}, {})) {
            return keyAround(read(page)->entries, at, key, row);
        }
    }
    Items items = itemsOf(page, *stored);  // a leaf's entries, in the same order
    std::size_t at = position(items);
    std::optional<Change> change;
    std::optional<bool> keyLeft;
    if (at < items.size() && sameKey(items.last(at), bytes)) {
        items.erase(at);
        change = Change{at, Change::Removed};
        while (at < items.size() && sameKey(items.last(at), bytes)) {
            items.erase(at);
            change.reset();
        }
        keyLeft = keyAround(items, at, key, row);
    } else {
        // Out of order, as only a damaged page is: looked for one by one.
        for (std::size_t i = items.size(); i-- > 0;) {
            if (sameKey(items.last(i), bytes)) items.erase(i);
        }
    }
    store(path, path.size() - 1, std::move(items), change);
    return keyLeft;
}

IndexTree::Removal IndexTree::removeRow(RowPointer row, std::optional<Bytes> entry) {
    const std::optional<Bytes> key =
        entry ? std::optional(entry->first(entry->size() - 4)) : std::nullopt;
    if (entry) {
        const Bytes probe = *entry;
        std::vector<std::size_t>& descent = pages_.removalPath(index_.firstPage);
        Path path = pathTo(probe, &descent);
        const std::uint32_t page = path.back().page;
        const Page leaf = read(page);
        const std::size_t count = leaf->entries.size();
        const std::size_t depth = path.size() - 1;
        descent.resize(depth + 1, kNoGuess);
        const std::size_t at = firstNotBelow(
            count, [&](std::size_t i) { return keyBefore(leaf->entry(i), probe); }, descent[depth]);
        descent[depth] = at;
        const bool where = at < count && sameKey(leaf->entry(at), probe);
        bool found = where;
        for (std::size_t i = 0; !found && i < count; ++i) found = sameKey(leaf->entry(i), probe);
        if (found) {
            std::optional<bool> left =
                removeFrom(path, probe, *key, row, where ? std::optional(at) : std::nullopt);
            if (!left) left = keyNear(page, *key, row);
            return {true, left ? *left : hasKey(*key, row)};
        }
    }
    std::uint32_t page = leftmostLeaf();
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const Page leaf = read(page);
        for (std::size_t i = 0; i < leaf->entries.size(); ++i) {
            if (!(leaf->entries.row(i) == row)) continue;
            Path path = pathTo(leaf->entry(i));
            if (path.back().page != page) {
                throw fault("its node pages do not lead to leaf page " + std::to_string(page));
            }
            removeFrom(path, leaf->entry(i), {}, row);
            return {true, key && hasKey(*key, row)};
        }
        if (leaf->next == 0) return {};
        page = leaf->next;
    }
    throw fault("its leaf pages link in a loop");
}

bool IndexTree::insert(const std::vector<std::uint8_t>& bytes, RowPointer except) {
    Path path = pathTo(bytes);
    const auto position = [&](const Items& entries) {
        return firstNotBelow(entries.size(),
                             [&](std::size_t i) { return keyBefore(entries.last(i), bytes); });
    };
    Page leaf = read(path.back().page);
    std::size_t at = position(leaf->entries);
    if (at == 0 && path.size() > 1 && path[path.size() - 2].at > 0) {
        // First here, but after the last entry of the leaf before, which has its key: appended
        // there, so that a key's entries coming in row order fill one run of leaves.
        Step& parent = path[path.size() - 2];
        const Page above = read(parent.page);
        const std::uint32_t before = above->entries.child(parent.at - 1);
        const Page previous = read(before);
        if (previous->leaf && sameKeyAs(above->entries.last(parent.at - 1), bytes)) {
            --parent.at;
            Step step;
            step.page = before;
            step.last = above->entries.last(parent.at);
            step.namedBy = above;
            path.back() = std::move(step);
            leaf = previous;
            at = position(leaf->entries);
        }
    }
    const std::uint32_t page = path.back().page;
    const Bytes key = Bytes(bytes).first(bytes.size() - 4);
    const Page stored = leaf;
    const Items& entries = stored->entries;  // a leaf's, its items
    if (at < entries.size() && sameKey(entries.last(at), bytes)) {
        throw fault("it already has this entry");
    }
    std::optional<bool> near = keyAround(entries, at, key, except);
    if (!near) near = keyNear(page, key, except);
    const bool there = near ? *near : hasKey(key, except);
    // A new last entry, as a key's entries in row order mostly are: the node above renames the
    // leaf by it.
    const bool newLast = at == entries.size();
    if (changeHeldLeaf(path, stored, Change{at, Change::Inserted}, bytes, newLast)) {
        if (newLast) nameAbove(path, path.size() - 1, bytes);
        return there;
    }
    Items items = itemsOf(page, *stored);
    items.insert(at, bytes, 0);
    store(path, path.size() - 1, std::move(items), Change{at, Change::Inserted});
    return there;
}

namespace {

std::vector<std::uint8_t> lowestEntryOf(Bytes key) {
    std::vector<std::uint8_t> lowest(key.begin(), key.end());
    lowest.insert(lowest.end(), 4, 0x00);
    return lowest;
}

}  // namespace

bool IndexTree::hasKey(Bytes key, RowPointer except) {
    return keyFrom(leafFor(lowestEntryOf(key)), key, except);
}

std::optional<bool> IndexTree::keyNear(std::uint32_t page, Bytes key, RowPointer except) {
    // The key's entries, all above this leaf's first, begin here or on a leaf linked after.
    const Page leaf = read(page);
    if (!leaf->leaf || leaf->entries.empty() || !keyBefore(leaf->entry(0), lowestEntryOf(key))) {
        return std::nullopt;
    }
    return keyFrom(page, key, except);
}

bool IndexTree::keyFrom(std::uint32_t page, Bytes key, RowPointer except) {
    const std::vector<std::uint8_t> lowest = lowestEntryOf(key);
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const Page leaf = read(page);
        const std::size_t count = leaf->entries.size();
        const std::size_t from =
            firstNotBelow(count, [&](std::size_t i) { return keyBefore(leaf->entry(i), lowest); });
        for (std::size_t i = from; i < count; ++i) {
            const Bytes entry = leaf->entry(i);
            const bool ofKey =
                entry.size() == key.size() + 4 && std::equal(key.begin(), key.end(), entry.begin());
            if (!ofKey) return false;  // past every entry of this key
            if (!(leaf->entries.row(i) == except)) return true;
        }
        if (leaf->next == 0) return false;
        page = leaf->next;
    }
    throw fault("its leaf pages link in a loop");
}

std::optional<std::size_t> IndexTree::compose(PageImage& image, bool leaf, std::uint32_t previous,
                                              std::uint32_t next, const Items& items) {
    const std::size_t named = leaf || items.empty() ? items.size() : items.size() - 1;
    entries_.clear();
    for (std::size_t i = 0; i < named; ++i) {
        entries_.push_back(leaf ? items.last(i) : items.withChild(i));
    }
    // The entries first: when they do not fit, the page stays as it was.
    const std::optional<std::size_t> prefix = writeIndexEntries(layout_, image, entries_);
    if (!prefix) return std::nullopt;
    const std::uint32_t tail = leaf || items.empty() ? 0 : items.child(items.size() - 1);
    setIndexPageLinks(layout_, image, leaf, previous, next, tail);
    return prefix;
}

bool IndexTree::write(std::uint32_t page, bool leaf, std::uint32_t previous, std::uint32_t next,
                      const Items& items) {
    const std::optional<std::size_t> prefix =
        compose(pages_.image(plan_, page), leaf, previous, next, items);
    if (prefix) keepWritten(page, leaf, previous, next, items, *prefix, false, false);
    return prefix.has_value();
}

void IndexTree::keepWritten(std::uint32_t page, bool leaf, std::uint32_t previous,
                            std::uint32_t next, Items items, std::size_t prefix, bool checked,
                            bool imageLeft) {
    auto written = std::make_shared<ParsedIndexPage>();
    written->leaf = leaf;
    written->previous = previous;
    written->next = next;
    if (!leaf && !items.empty()) {
        written->tail = items.child(items.size() - 1);
        items.erase(items.size() - 1);  // the tail, named by no entry
    }
    written->entries = std::move(items);  // a leaf's items name no child
    written->writtenPrefix = prefix;
    // What reads back otherwise (an entry too short for its pointers, or stored as nothing
    // after the shared prefix) is left to be read from the image, which then refuses it.
    const std::size_t trailer = leaf ? 4 : 8;
    bool readsBack = true;
    for (std::size_t i = 0; !checked && i < written->entries.size(); ++i) {
        const std::size_t size = written->entry(i).size();
        readsBack &= size >= trailer && (i == 0 || size > prefix);
    }
    if (imageLeft) {
        pages_.wroteInPlace(page, std::move(written));
    } else if (readsBack) {
        pages_.wrote(page, std::move(written));
    } else {
        pages_.forget(page);
    }
}

std::optional<std::size_t> IndexTree::editInPlace(std::uint32_t page, const ParsedIndexPage& stored,
                                                  const Items& items, Change change) {
    if (change.kind == Change::Replaced) return replaceInPlace(page, stored, items, change.at);
    // The shared prefix stays, so only the changed entry moves the others; a first entry
    // removed leaves the next one first, stored whole.
    const bool inserted = change.kind == Change::Inserted;
    if (!stored.leaf || !stored.writtenPrefix || items.empty() || (inserted && change.at == 0)) {
        return std::nullopt;
    }
    const std::size_t prefix = *stored.writtenPrefix;
    const Items& old = stored.entries;
    // Where the entry is (or was) stored: past the first entry whole and the others' rests.
    const std::size_t offset =
        change.at == 0
            ? 0
            : old.bytesBefore(change.at) - Items::kChildSize * change.at - prefix * (change.at - 1);
    if (inserted) {
        const Bytes entry = items.last(change.at), first = items.last(0);
        if (entry.size() <= prefix || entry.size() < 4 ||
            !std::equal(first.begin(), first.begin() + std::ptrdiff_t(prefix), entry.begin())) {
            return std::nullopt;
        }
    }
    if (!plan_.edits(page)) {
        // No image yet: the page is composed once, later (see IndexPageCache).
        const std::size_t stored =
            items.bytesBefore(items.size()) - Items::kChildSize * items.size();
        if (!indexEntriesFit(layout_, stored - prefix * (items.size() - 1))) return std::nullopt;
        return prefix;
    }
    PageImage& image = plan_.edit(page);
    bool spliced = false;
    if (inserted) {
        const Bytes entry = items.last(change.at);
        spliced = spliceIndexEntry(layout_, image, offset, 0, entry.subspan(prefix));
    } else if (change.at == 0) {
        const std::size_t removed = old.last(0).size() + old.last(1).size() - prefix;
        spliced = spliceIndexEntry(layout_, image, 0, removed, items.last(0));
    } else {
        const std::size_t removed = old.last(change.at).size() - prefix;
        spliced = spliceIndexEntry(layout_, image, offset, removed, {});
    }
    if (!spliced) return std::nullopt;
    setIndexPageLinks(layout_, image, true, stored.previous, stored.next, 0);
    return prefix;
}

// Whether replacing item `at` of a node page leaves the page as it is: the page is as this
// tree writes it (every child but the tail named by an entry) and the item is the tail's, whose
// last entry is stored nowhere.
bool IndexTree::namesOnlyTail(const ParsedIndexPage& stored, const Items& items, std::size_t at) {
    return !stored.leaf && stored.writtenPrefix && items.size() == stored.entries.size() + 1 &&
           at == stored.entries.size() && stored.tail == items.child(items.size() - 1);
}

// A node page as this tree writes it has one entry replaced where the shared prefix stays.
std::optional<std::size_t> IndexTree::replaceInPlace(std::uint32_t page,
                                                     const ParsedIndexPage& stored,
                                                     const Items& items, std::size_t at) {
    const Items& old = stored.entries;
    if (stored.leaf || !stored.writtenPrefix || at == 0 || items.size() != old.size() + 1 ||
        stored.tail != items.child(items.size() - 1)) {
        return std::nullopt;
    }
    const std::size_t prefix = *stored.writtenPrefix;
    const Bytes entry = items.withChild(at), first = items.withChild(0);
    const std::size_t offset = old.bytesBefore(at) - prefix * (at - 1);
    if (entry.size() < 8 || entry.size() <= prefix ||
        !std::equal(first.begin(), first.begin() + std::ptrdiff_t(prefix), entry.begin())) {
        return std::nullopt;
    }
    if (!plan_.edits(page)) {
        // The entries but the tail's, as stored.
        const std::size_t named = items.size() - 1;
        if (!indexEntriesFit(layout_, items.bytesBefore(named) - prefix * (named - 1))) {
            return std::nullopt;
        }
        return prefix;
    }
    PageImage& image = plan_.edit(page);
    if (!spliceIndexEntry(layout_, image, offset, old.withChild(at).size() - prefix,
                          entry.subspan(prefix))) {
        return std::nullopt;
    }
    setIndexPageLinks(layout_, image, false, stored.previous, stored.next, stored.tail);
    return prefix;
}

void IndexTree::store(Path& path, std::size_t level, Items items, std::optional<Change> change) {
    settleLast(path);  // read as the tree stands before this changes it
    const Step& step = path[level];
    const Page stored = read(step.page);
    if (items.empty() && level == 0) {
        write(step.page, true, 0, 0, {});
        return;
    }
    if (items.empty()) {
        release(step.page, *stored);
        const Step& parent = path[level - 1];
        Items above = itemsOf(parent.page, *read(parent.page), knownLast(path, level - 1));
        above.erase(parent.at);
        store(path, level - 1, std::move(above));
        return;
    }
    if (!stored->leaf && items.size() == 1) {
        if (level == 0) {
            collapseRoot(items.child(0));
        } else {
            handOver(path, level, *stored, items.last(0), items.child(0));
        }
        return;
    }
    const std::vector<std::uint8_t> last = copyOf(items.last(items.size() - 1));
    if (!(change && change->kind == Change::Replaced &&
          namesOnlyTail(*stored, items, change->at))) {
        std::optional<std::size_t> prefix;
        if (change) prefix = editInPlace(step.page, *stored, items, *change);
        const bool inPlace = prefix.has_value();
        if (!prefix) {
            prefix = compose(pages_.image(plan_, step.page), stored->leaf, stored->previous,
                             stored->next, items);
        }
        if (!prefix) {
            split(path, level, *stored, items,
                  change && change->kind == Change::Inserted ? std::optional(change->at)
                                                             : std::nullopt);
            return;
        }
        keepWritten(step.page, stored->leaf, stored->previous, stored->next, std::move(items),
                    *prefix, inPlace, inPlace && !plan_.edits(step.page));
    }
    nameAbove(path, level, last);
}

void IndexTree::nameAbove(Path& path, std::size_t level, Bytes last) {
    if (level == 0 || sameKey(last, *knownLast(path, level))) return;
    const Step& parent = path[level - 1];
    Items above = itemsOf(parent.page, *read(parent.page), knownLast(path, level - 1));
    above.setLast(parent.at, last);
    store(path, level - 1, std::move(above), Change{parent.at, Change::Replaced});
}

void IndexTree::split(Path& path, std::size_t level, const ParsedIndexPage& stored,
                      const Items& items, std::optional<std::size_t> insertedAt) {
    const std::uint32_t page = path[level].page;
    // Each half keeps at least one entry: a node's tail names no entry.
    const std::size_t least = stored.leaf ? 1 : 2;
    const std::size_t count = items.size();
    const PageImage like = pages_.image(plan_, page);
    // Whether items [from, to) fit a page as compose writes them.
    const auto fit = [&](std::size_t from, std::size_t to) {
        // A node stores no entry for its tail.
        const std::size_t named = stored.leaf ? to - from : to - from - 1;
        entries_.clear();
        for (std::size_t i = from; i < from + named; ++i) {
            entries_.push_back(stored.leaf ? items.last(i) : items.withChild(i));
        }
        return indexEntriesFit(layout_, storedIndexEntries(entries_).bytes);
    };
    const auto halvesFit = [&](std::size_t cut) { return fit(0, cut) && fit(cut, count); };
    std::size_t cut = 0;
    if (insertedAt && stored.leaf) {
        // Entries coming in ascending order: a new last entry opens the next page, this one
        // staying as full as it was, as Access splits. A new entry ending a run of its key that
        // fills the page up to it, or half of it, is a key whose entries come in row order: it
        // ends this page, which the next ones of its key fill, as insert appends them there.
        // After a shorter run it is a key met again among others, each coming after its own
        // run: the page, left full, would split again at the next of them, leaving a trail of
        // nearly empty pages; it splits in the middle instead.
        const std::size_t at = *insertedAt;
        const auto longRunOfItsKey = [&] {
            std::size_t from = at;
            while (from > 0 && sameKeyAs(items.last(from - 1), items.last(at))) --from;
            return from == 0 || 2 * (at - from) >= count;
        };
        std::optional<std::size_t> preferred;
        if (at + 1 == count) {
            preferred = at;
        } else if (at > 0 && longRunOfItsKey()) {
            preferred = at + 1;
        }
        if (preferred && *preferred >= least && *preferred + least <= count &&
            halvesFit(*preferred)) {
            cut = *preferred;
        }
    }
    // Else the middle first, then ever further from it.
    for (std::size_t distance = 0; cut == 0 && distance <= count / 2; ++distance) {
        for (const std::size_t candidate : {count / 2 - distance, count / 2 + distance}) {
            if (cut == 0 && candidate >= least && candidate + least <= count &&
                halvesFit(candidate)) {
                cut = candidate;
            }
        }
    }
    if (cut == 0) {
        throw fault("page " + std::to_string(page) +
                    " is full and its entries are too long to split it in two");
    }
    const Items left = items.slice(0, cut);
    const Items right = items.slice(cut, count);
    const Bytes leftLast = left.last(left.size() - 1), rightLast = right.last(right.size() - 1);
    const auto full = [&](std::uint32_t number) {
        return fault("page " + std::to_string(number) + " cannot take the entries of a split");
    };
    if (level == 0) {
        // The root keeps its page number, which the table definition names: it becomes a
        // node over two new pages holding its entries.
        const std::uint32_t first = newPage(like);
        const std::uint32_t second = newPage(like);
        if (!write(first, stored.leaf, 0, second, left)) throw full(first);
        if (!write(second, stored.leaf, first, 0, right)) throw full(second);
        Items root;
        root.append(leftLast, first);
        root.append(rightLast, second);
        if (!write(page, false, 0, 0, root)) throw full(page);
        return;
    }
    const std::uint32_t added = newPage(like);
    if (!write(added, stored.leaf, page, stored.next, right)) throw full(added);
    if (!write(page, stored.leaf, stored.previous, added, left)) throw full(page);
    if (stored.next != 0) relink(stored.next, true, added);
    const Step& parent = path[level - 1];
    Items above = itemsOf(parent.page, *read(parent.page), knownLast(path, level - 1));
    above.set(parent.at, leftLast, page);
    above.insert(parent.at + 1, rightLast, added);
    store(path, level - 1, std::move(above));
}

void IndexTree::handOver(Path& path, std::size_t level, const ParsedIndexPage& stored,
                         Bytes onlyLast, std::uint32_t onlyChild) {
    // A node page left with one child gives it to a neighbour under the same node and goes.
    const std::uint32_t page = path[level].page;
    const Step& parent = path[level - 1];
    Items above = itemsOf(parent.page, *read(parent.page), knownLast(path, level - 1));
    if (above.size() < 2) {
        throw fault("node page " + std::to_string(parent.page) + " names only node page " +
                    std::to_string(page));
    }
    const bool toPrevious = parent.at > 0;
    const std::size_t neighbour = toPrevious ? parent.at - 1 : parent.at + 1;
    const std::uint32_t other = above.child(neighbour);
    const Page otherStored = read(other);
    if (otherStored->leaf)
        throw fault("node pages " + std::to_string(page) + " and " + std::to_string(other) +
                    " are not on one level");
    Items merged = itemsOf(other, *otherStored);
    merged.insert(toPrevious ? merged.size() : 0, onlyLast, onlyChild);
    if (write(other, false, otherStored->previous, otherStored->next, merged)) {
        release(page, stored);
        if (toPrevious) above.setLast(neighbour, merged.last(merged.size() - 1));
        above.erase(parent.at);
        store(path, level - 1, std::move(above));
        return;
    }
    // The neighbour is full: it gives this page the child next to it instead, so that both
    // keep two children or more. The neighbour loses an entry (or its tail, which becomes
    // the entry before it), so it fits where it did.
    const auto refused = [&] {
        return fault("node page " + std::to_string(page) +
                     " would be left naming one child, and its neighbour, node page " +
                     std::to_string(other) + ", can neither take it over nor give one of its own");
    };
    const std::size_t count = merged.size();
    if (count < 4) throw refused();
    const Items mine = toPrevious ? merged.slice(count - 2, count) : merged.slice(0, 2);
    const Items theirs = toPrevious ? merged.slice(0, count - 2) : merged.slice(2, count);
    if (!write(other, false, otherStored->previous, otherStored->next, theirs) ||
        !write(page, false, stored.previous, stored.next, mine)) {
        throw refused();
    }
    // The node above names the left page of the two by its new last entry.
    if (toPrevious) {
        above.setLast(neighbour, theirs.last(theirs.size() - 1));
    } else {
        above.setLast(parent.at, mine.last(mine.size() - 1));
    }
    store(path, level - 1, std::move(above));
}

void IndexTree::collapseRoot(std::uint32_t child) {
    // The root keeps its page number: it takes the content of its only child.
    const Page stored = read(child);
    if (stored->previous != 0 || stored->next != 0) {
        throw fault("page " + std::to_string(child) +
                    ", the only child of the root, has neighbours");
    }
    PageImage root = pages_.image(plan_, child);
    setIndexPageLinks(layout_, root, stored->leaf, 0, 0, stored->tail);
    plan_.edit(index_.firstPage) = std::move(root);
    pages_.wrote(index_.firstPage, stored);  // the child's very image
    release(child, *stored);
}

void IndexTree::relink(std::uint32_t page, bool previousLink, std::uint32_t to) {
    const Page stored = read(page);
    if (pages_.holds(page, stored) || pages_.inPlaceOnly(page)) {
        // Laid out once per commit group, as held, it takes its new link then, not composed now.
        auto relinked = std::make_shared<ParsedIndexPage>(*stored);
        (previousLink ? relinked->previous : relinked->next) = to;
        pages_.wroteInPlace(page, std::move(relinked));
        return;
    }
    // Read before its image is made, which a read afterwards would parse again; copied after:
    // composing a held page for the image may give the page read a longer shared prefix, which
    // the copy must know for later edits in place.
    PageImage& image = pages_.image(plan_, page);
    auto relinked = std::make_shared<ParsedIndexPage>(*stored);
    (previousLink ? relinked->previous : relinked->next) = to;
    setIndexPageLinks(layout_, image, relinked->leaf, relinked->previous, relinked->next,
                      relinked->tail);
    pages_.wrote(page, std::move(relinked));
}

std::uint32_t IndexTree::newPage(const PageImage& like) {
    std::uint32_t page = 0;
    if (const std::optional<std::uint32_t> freed =
            freed_.take([&](std::uint32_t number) { return stillFree(number, like); })) {
        page = *freed;
        pages_.image(plan_, page).assign(like.begin(), like.end());
    } else {
        page = plan_.append(PageImage(like.begin(), like.end()));
    }
    markPage(layout_, plan_, kGlobalUsageMap, page, false, true, "the file's global usage map");
    markPage(layout_, plan_, index_.usageMap, page, true, false,
             "the usage map of index " + std::string(name_));
    return page;
}

// Whether a page released before is still as release left it: marked free in the global usage
// map and not in the index's, an empty leaf of this table. Another program may have taken it.
bool IndexTree::stillFree(std::uint32_t page, const PageImage& like) {
    return page < plan_.pageCount() &&
           pageMarked(layout_, plan_, kGlobalUsageMap, page, "the file's global usage map")
               .value_or(false) &&
           !pageMarked(layout_, plan_, index_.usageMap, page,
                       "the usage map of index " + std::string(name_))
                .value_or(false) &&
           isEmptyIndexLeaf(layout_, plan_.read(page), page, readU32(like, 4, "an index page"));
}

void IndexTree::release(std::uint32_t page, const ParsedIndexPage& stored) {
    // Unlinked from its neighbours, emptied, and handed back as a free page.
    if (stored.previous != 0) relink(stored.previous, false, stored.next);
    if (stored.next != 0) relink(stored.next, true, stored.previous);
    write(page, true, 0, 0, {});
    freed_.freeing(page);
    markPage(layout_, plan_, index_.usageMap, page, false, false,
             "the usage map of index " + std::string(name_));
    markPage(layout_, plan_, kGlobalUsageMap, page, true, true, "the file's global usage map");
}

}  // namespace jet
