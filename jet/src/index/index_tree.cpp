#include "index/index_tree.h"

#include <algorithm>

#include "page/usage_map.h"

namespace jet {

IndexTree::IndexTree(const FormatLayout& layout, PagePlan& plan, const RealIndexDefinition& index,
                     std::string name)
    : layout_(layout), plan_(plan), index_(index), name_(std::move(name)) {}

Error IndexTree::fault(const std::string& what) const {
    return Error("index " + name_ + ": " + what);
}

std::vector<std::uint8_t> IndexTree::lastBelow(std::uint32_t page) {
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
        if (current.leaf) {
            if (current.entries.empty()) return {};
            return current.entries.back().bytes;
        }
        if (current.tail != 0) {
            page = current.tail;
        } else if (!current.entries.empty()) {
            page = current.entries.back().child;
        } else {
            throw fault("node page " + std::to_string(page) + " names no child");
        }
    }
    throw fault("its node pages loop");
}

IndexTree::Items IndexTree::itemsOf(std::uint32_t page, const IndexPage& stored) {
    Items items;
    for (const IndexEntry& entry : stored.entries) {
        Item item;
        item.last.assign(entry.bytes.begin(), entry.bytes.end() - (stored.leaf ? 0 : 4));
        item.child = entry.child;
        items.push_back(std::move(item));
    }
    // The tail is the last child; pages that also name it by an entry are read alike.
    if (!stored.leaf && stored.tail != 0 &&
        (stored.entries.empty() || stored.entries.back().child != stored.tail)) {
        if (stored.tail == page)
            throw fault("node page " + std::to_string(page) + " is its own tail");
        items.push_back(Item{lastBelow(stored.tail), stored.tail});
    }
    return items;
}

IndexTree::Path IndexTree::pathTo(const std::vector<std::uint8_t>& bytes) {
    Path path;
    std::uint32_t page = index_.firstPage;
    std::vector<std::uint8_t> last;
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage stored = parseIndexPage(layout_, plan_.read(page), page);
        path.push_back(Step{page, 0, last});
        if (stored.leaf) return path;
        const Items items = itemsOf(page, stored);
        if (items.empty()) throw fault("node page " + std::to_string(page) + " names no child");
        // The first child whose last entry is not below `bytes`; else the last child.
        std::size_t at = items.size() - 1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items[i].last < bytes)) {
                at = i;
                break;
            }
        }
        path.back().at = at;
        last = items[at].last;
        page = items[at].child;
    }
    throw fault("its node pages loop");
}

std::uint32_t IndexTree::leftmostLeaf() {
    std::uint32_t page = index_.firstPage;
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
        if (current.leaf) return page;
        page = current.entries.empty() ? current.tail : current.entries.front().child;
    }
    throw fault("its node pages lead to no leaf");
}

bool IndexTree::removeRow(RowPointer row, const std::vector<std::uint8_t>* key) {
    const auto removeFrom = [&](Path& path, const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t page = path.back().page;
        Items items = itemsOf(page, parseIndexPage(layout_, plan_.read(page), page));
        std::erase_if(items, [&](const Item& item) { return item.last == bytes; });
        store(path, path.size() - 1, std::move(items));
    };
    if (key) {
        std::vector<std::uint8_t> probe = *key;
        appendIndexedRow(probe, row.page, row.slot);
        Path path = pathTo(probe);
        const std::uint32_t page = path.back().page;
        const IndexPage leaf = parseIndexPage(layout_, plan_.read(page), page);
        if (std::any_of(leaf.entries.begin(), leaf.entries.end(),
                        [&](const IndexEntry& e) { return e.bytes == probe; })) {
            removeFrom(path, probe);
            return true;
        }
    }
    std::uint32_t page = leftmostLeaf();
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage leaf = parseIndexPage(layout_, plan_.read(page), page);
        const auto found = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                                        [&](const IndexEntry& e) { return e.row == row; });
        if (found != leaf.entries.end()) {
            Path path = pathTo(found->bytes);
            if (path.back().page != page) {
                throw fault("its node pages do not lead to leaf page " + std::to_string(page));
            }
            removeFrom(path, found->bytes);
            return true;
        }
        if (leaf.next == 0) return false;
        page = leaf.next;
    }
    throw fault("its leaf pages link in a loop");
}

void IndexTree::insert(const std::vector<std::uint8_t>& bytes) {
    Path path = pathTo(bytes);
    const std::uint32_t page = path.back().page;
    Items items = itemsOf(page, parseIndexPage(layout_, plan_.read(page), page));
    const auto at = std::lower_bound(items.begin(), items.end(), bytes,
                                     [](const Item& a, const auto& b) { return a.last < b; });
    if (at != items.end() && at->last == bytes) throw fault("it already has this entry");
    items.insert(at, Item{bytes, 0});
    store(path, path.size() - 1, std::move(items));
}

bool IndexTree::hasKey(const std::vector<std::uint8_t>& key, RowPointer except) {
    std::vector<std::uint8_t> lowest = key;
    lowest.insert(lowest.end(), 4, 0x00);
    std::uint32_t page = pathTo(lowest).back().page;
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
    throw fault("its leaf pages link in a loop");
}

bool IndexTree::compose(PageImage& image, bool leaf, std::uint32_t previous, std::uint32_t next,
                        const Items& items) const {
    std::vector<IndexEntry> entries;
    const std::size_t named = leaf || items.empty() ? items.size() : items.size() - 1;
    for (std::size_t i = 0; i < named; ++i) {
        IndexEntry entry;
        entry.bytes = items[i].last;
        if (!leaf) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                entry.bytes.push_back(static_cast<std::uint8_t>(items[i].child >> shift));
            }
        }
        entries.push_back(std::move(entry));
    }
    const std::uint32_t tail = leaf || items.empty() ? 0 : items.back().child;
    setIndexPageLinks(layout_, image, leaf, previous, next, tail);
    return writeIndexEntries(layout_, image, entries);
}

void IndexTree::store(Path& path, std::size_t level, Items items) {
    const Step step = path[level];
    const IndexPage stored = parseIndexPage(layout_, plan_.read(step.page), step.page);
    if (items.empty() && level == 0) {
        PageImage root = plan_.read(step.page);
        compose(root, true, 0, 0, {});
        plan_.edit(step.page) = std::move(root);
        return;
    }
    if (items.empty()) {
        release(step.page, stored);
        const Step& parent = path[level - 1];
        Items above =
            itemsOf(parent.page, parseIndexPage(layout_, plan_.read(parent.page), parent.page));
        above.erase(above.begin() + std::ptrdiff_t(parent.at));
        store(path, level - 1, std::move(above));
        return;
    }
    if (!stored.leaf && items.size() == 1) {
        if (level == 0) {
            collapseRoot(items.front().child);
        } else {
            handOver(path, level, stored, items.front());
        }
        return;
    }
    PageImage trial = plan_.read(step.page);
    if (!compose(trial, stored.leaf, stored.previous, stored.next, items)) {
        split(path, level, stored, items);
        return;
    }
    plan_.edit(step.page) = std::move(trial);
    if (level > 0 && items.back().last != step.last) {
        const Step& parent = path[level - 1];
        Items above =
            itemsOf(parent.page, parseIndexPage(layout_, plan_.read(parent.page), parent.page));
        above[parent.at].last = items.back().last;
        store(path, level - 1, std::move(above));
    }
}

void IndexTree::split(Path& path, std::size_t level, const IndexPage& stored, const Items& items) {
    const std::uint32_t page = path[level].page;
    // Each half keeps at least one entry: a node's tail names no entry.
    const std::size_t least = stored.leaf ? 1 : 2;
    const std::size_t count = items.size();
    const PageImage like = plan_.read(page);
    const auto halvesFit = [&](std::size_t cut) {
        PageImage left = like, right = like;
        return compose(left, stored.leaf, 0, 0,
                       Items(items.begin(), items.begin() + std::ptrdiff_t(cut))) &&
               compose(right, stored.leaf, 0, 0,
                       Items(items.begin() + std::ptrdiff_t(cut), items.end()));
    };
    // The middle first, then ever further from it.
    std::size_t cut = 0;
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
    const Items left(items.begin(), items.begin() + std::ptrdiff_t(cut));
    const Items right(items.begin() + std::ptrdiff_t(cut), items.end());
    const auto full = [&](std::uint32_t number) {
        return fault("page " + std::to_string(number) + " cannot take the entries of a split");
    };
    if (level == 0) {
        // The root keeps its page number, which the table definition names: it becomes a
        // node over two new pages holding its entries.
        const std::uint32_t first = newPage(like);
        const std::uint32_t second = newPage(like);
        if (!compose(plan_.edit(first), stored.leaf, 0, second, left)) throw full(first);
        if (!compose(plan_.edit(second), stored.leaf, first, 0, right)) throw full(second);
        PageImage root = like;
        if (!compose(root, false, 0, 0,
                     {Item{left.back().last, first}, Item{right.back().last, second}})) {
            throw full(page);
        }
        plan_.edit(page) = std::move(root);
        return;
    }
    const std::uint32_t added = newPage(like);
    if (!compose(plan_.edit(added), stored.leaf, page, stored.next, right)) throw full(added);
    PageImage kept = like;
    if (!compose(kept, stored.leaf, stored.previous, added, left)) throw full(page);
    plan_.edit(page) = std::move(kept);
    if (stored.next != 0) relink(stored.next, true, added);
    const Step& parent = path[level - 1];
    Items above =
        itemsOf(parent.page, parseIndexPage(layout_, plan_.read(parent.page), parent.page));
    above[parent.at] = Item{left.back().last, page};
    above.insert(above.begin() + std::ptrdiff_t(parent.at) + 1, Item{right.back().last, added});
    store(path, level - 1, std::move(above));
}

void IndexTree::handOver(Path& path, std::size_t level, const IndexPage& stored, const Item& only) {
    // A node page left with one child gives it to a neighbour under the same node and goes.
    const std::uint32_t page = path[level].page;
    const Step& parent = path[level - 1];
    Items above =
        itemsOf(parent.page, parseIndexPage(layout_, plan_.read(parent.page), parent.page));
    if (above.size() < 2) {
        throw fault("node page " + std::to_string(parent.page) + " names only node page " +
                    std::to_string(page));
    }
    const bool toPrevious = parent.at > 0;
    const std::size_t neighbour = toPrevious ? parent.at - 1 : parent.at + 1;
    const std::uint32_t other = above[neighbour].child;
    const IndexPage otherStored = parseIndexPage(layout_, plan_.read(other), other);
    if (otherStored.leaf)
        throw fault("node pages " + std::to_string(page) + " and " + std::to_string(other) +
                    " are not on one level");
    Items merged = itemsOf(other, otherStored);
    merged.insert(toPrevious ? merged.end() : merged.begin(), only);
    PageImage trial = plan_.read(other);
    if (!compose(trial, false, otherStored.previous, otherStored.next, merged)) {
        throw fault("node page " + std::to_string(page) +
                    " would be left naming one child, and its neighbour, node page " +
                    std::to_string(other) +
                    ", has no room to take it over, which is not supported yet");
    }
    plan_.edit(other) = std::move(trial);
    release(page, stored);
    if (toPrevious) above[neighbour].last = merged.back().last;
    above.erase(above.begin() + std::ptrdiff_t(parent.at));
    store(path, level - 1, std::move(above));
}

void IndexTree::collapseRoot(std::uint32_t child) {
    // The root keeps its page number: it takes the content of its only child.
    const IndexPage stored = parseIndexPage(layout_, plan_.read(child), child);
    if (stored.previous != 0 || stored.next != 0) {
        throw fault("page " + std::to_string(child) +
                    ", the only child of the root, has neighbours");
    }
    PageImage root = plan_.read(child);
    setIndexPageLinks(layout_, root, stored.leaf, 0, 0, stored.tail);
    plan_.edit(index_.firstPage) = std::move(root);
    release(child, stored);
}

void IndexTree::relink(std::uint32_t page, bool previousLink, std::uint32_t to) {
    PageImage& image = plan_.edit(page);
    const IndexPage stored = parseIndexPage(layout_, image, page);
    setIndexPageLinks(layout_, image, stored.leaf, previousLink ? to : stored.previous,
                      previousLink ? stored.next : to, stored.tail);
}

std::uint32_t IndexTree::newPage(const PageImage& like) {
    PageImage image(like.begin(), like.end());
    const std::uint32_t page = plan_.append(std::move(image));
    markPage(layout_, plan_, kGlobalUsageMap, page, false, true, "the file's global usage map");
    markPage(layout_, plan_, index_.usageMap, page, true, false, "the usage map of index " + name_);
    return page;
}

void IndexTree::release(std::uint32_t page, const IndexPage& stored) {
    // Unlinked from its neighbours, emptied, and handed back as a free page.
    if (stored.previous != 0) relink(stored.previous, false, stored.next);
    if (stored.next != 0) relink(stored.next, true, stored.previous);
    PageImage& emptied = plan_.edit(page);
    setIndexPageLinks(layout_, emptied, true, 0, 0, 0);
    writeIndexEntries(layout_, emptied, {});
    markPage(layout_, plan_, index_.usageMap, page, false, false,
             "the usage map of index " + name_);
    markPage(layout_, plan_, kGlobalUsageMap, page, true, true, "the file's global usage map");
}

}  // namespace jet
