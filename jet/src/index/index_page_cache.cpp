#include "index/index_page_cache.h"

namespace jet {

IndexPageCache::Page IndexPageCache::parse(Bytes image, std::uint32_t number) const {
    auto page = std::make_shared<ParsedIndexPage>();
    const bool leaf = hasPageType(image, PageType::IndexLeaf);
    const IndexPageLinks links = readIndexPage(layout_, image, number, [&](Bytes entry) {
        if (leaf) {
            page->entries.append(entry, 0);
            return;
        }
        const std::size_t childAt = entry.size() - 4;
        std::uint32_t child = 0;
        for (std::size_t i = childAt; i < entry.size(); ++i) child = (child << 8) | entry[i];
        page->entries.append(entry.first(childAt), child);
    });
    page->leaf = links.leaf;
    page->previous = links.previous;
    page->next = links.next;
    page->tail = links.tail;
    return page;
}

IndexPageCache::Page IndexPageCache::get(PagePlan& plan, std::uint32_t number) {
    if (const auto written = written_.find(number); written != written_.end()) {
        return written->second;
    }
    // Edited by the plan, but not by the index tree: read as it stands.
    if (plan.edits(number)) return parse(plan.read(number), number);
    if (const auto current = current_.find(number); current != current_.end()) {
        return current->second;
    }
    const PageRef image = plan.shared(number);
    Page page;
    if (const auto kept = kept_.find(number);
        kept != kept_.end() && (kept->second.image == image || *kept->second.image == *image)) {
        kept->second.image = image;  // a later read of the same content, say after a commit
        page = kept->second.page;
    } else {
        page = parse(*image, number);
        keep(number, Kept{image, page});
    }
    current_.emplace(number, page);
    return page;
}

void IndexPageCache::beginPlan() {
    // Clearing an empty map still wipes its buckets, and most plans touch no index.
    if (!written_.empty()) written_.clear();
    if (!current_.empty()) current_.clear();
}

void IndexPageCache::planStaged(Pager& pager) {
    for (auto& [number, page] : written_) keep(number, Kept{pager.read(number), std::move(page)});
    beginPlan();
}

void IndexPageCache::keep(std::uint32_t number, Kept kept) {
    if (kept_.size() >= kKeptPages && !kept_.count(number)) {
        // First the pages whose images only this cache still holds: committed or long unread.
        std::erase_if(kept_, [](const auto& entry) { return entry.second.image.use_count() == 1; });
        if (kept_.size() >= kKeptPages) kept_.clear();
    }
    kept_[number] = std::move(kept);
}

}  // namespace jet
