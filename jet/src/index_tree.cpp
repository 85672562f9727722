#include "index_tree.h"

#include <algorithm>
#include <cstring>

#include "index_page.h"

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

bool IndexTree::removeRow(RowPointer row) {
    std::uint32_t page = leftmostLeaf();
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
        if (found + 1 == leaf.entries.end() && page != index_.firstPage) {
            if (leaf.entries.size() == 1) {
                throw Error("index " + name_ + ": the row's entry is the only one on leaf page " +
                            std::to_string(page) +
                            ", and removing leaf pages is not supported yet");
            }
            renameChild(page, (found - 1)->bytes);
        }
        leaf.entries.erase(found);
        PageImage& edited = plan_.edit(page);
        writeIndexEntries(layout_, edited, leaf.entries);
        return true;
    }
    return false;
}

bool IndexTree::hasKey(const std::vector<std::uint8_t>& key, RowPointer except) {
    std::uint32_t page = leftmostLeaf();
    for (std::uint32_t steps = 0; steps <= plan_.pageCount(); ++steps) {
        const IndexPage leaf = parseIndexPage(layout_, plan_.read(page), page);
        for (const IndexEntry& entry : leaf.entries) {
            if (entry.row == except || entry.bytes.size() != key.size() + 4) continue;
            if (std::equal(key.begin(), key.end(), entry.bytes.begin())) return true;
        }
        if (leaf.next == 0) return false;
        page = leaf.next;
    }
    throw Error("index " + name_ + ": its leaf pages link in a loop");
}

void IndexTree::insert(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t page = index_.firstPage;
    IndexPage current = parseIndexPage(layout_, plan_.read(page), page);
    for (std::uint32_t steps = 0; !current.leaf; ++steps) {
        if (steps > plan_.pageCount()) throw Error("index " + name_ + ": its node pages loop");
        // The first child whose last entry is not below the new one; else the tail.
        std::uint32_t child = current.tail;
        for (const IndexEntry& entry : current.entries) {
            if (!std::lexicographical_compare(entry.bytes.begin(), entry.bytes.end() - 4,
                                              bytes.begin(), bytes.end())) {
                child = entry.child;
                break;
            }
        }
        if (child == 0 && !current.entries.empty()) child = current.entries.back().child;
        page = child;
        current = parseIndexPage(layout_, plan_.read(page), page);
    }
    IndexEntry entry;
    entry.bytes = bytes;
    const auto at = std::lower_bound(
        current.entries.begin(), current.entries.end(), entry,
        [](const IndexEntry& a, const IndexEntry& b) { return a.bytes < b.bytes; });
    if (at != current.entries.end() && at->bytes == bytes) {
        throw Error("index " + name_ + " already has this entry");
    }
    const bool last = at == current.entries.end();
    current.entries.insert(at, std::move(entry));
    if (last && page != index_.firstPage) renameChild(page, bytes);
    PageImage& edited = plan_.edit(page);
    try {
        writeIndexEntries(layout_, edited, current.entries);
    } catch (const Error&) {
        throw Error("index " + name_ + ": leaf page " + std::to_string(page) +
                    " is full, and splitting index pages is not supported yet");
    }
}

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
            const std::vector<std::uint8_t> childBytes(entry.bytes.end() - 4, entry.bytes.end());
            entry.bytes = lastEntry;
            entry.bytes.insert(entry.bytes.end(), childBytes.begin(), childBytes.end());
            writeIndexEntries(layout_, plan_.edit(page), node.entries);
            return;
        }
        if (node.tail == child) {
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
