#include "index/index_page_cache.h"

#include <algorithm>
#include <utility>

namespace jet {
namespace {

// Writes the page's entries and links over an image whose shared prefix they all keep. The
// entries are written with the longest prefix they share, which entries removed since may have
// made longer than the one the page was stored with: the page keeps the new one, which edits in
// place of the image then take.
void writeOver(const FormatLayout& layout, PageImage& image, const IndexPageCache::Page& handle,
               std::uint32_t number) {
    // Made by this cache or the index tree, never const itself: only the handle is.
    auto& page = const_cast<ParsedIndexPage&>(*handle);
    std::vector<Bytes> entries;
    entries.reserve(page.entries.size());
    for (std::size_t i = 0; i < page.entries.size(); ++i) entries.push_back(page.entry(i));
    const std::optional<std::size_t> prefix = writeIndexEntries(layout, image, entries);
    if (!prefix) {
        throw Error("index page " + std::to_string(number) + " no longer takes its entries");
    }
    page.writtenPrefix = prefix;
    setIndexPageLinks(layout, image, page.leaf, page.previous, page.next, page.tail);
}

}  // namespace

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
    if (const Written* written = written_.find(number)) return written->page;
    // A held page is in no plan: editing it there composes it first.
    if (const Held* held = heldAt(number)) return held->page;
    // Edited by the plan, but not by the index tree: read as it stands.
    if (plan.edits(number)) return parse(plan.read(number), number);
    if (const Page* current = current_.find(number)) return *current;
    const std::uint64_t stamp = pager_.pageStamp(number);
    Page page;
    if (const auto kept = kept_.find(number); kept != kept_.end() && kept->second.stamp == stamp) {
        page = kept->second.page;
    } else {
        page = parse(*plan.shared(number), number);
        keep(number, Kept{stamp, page});
    }
    current_.add(number, page);
    return page;
}

void IndexPageCache::changeHeld(std::uint32_t number, bool insert, std::size_t at, Bytes entry) {
    const Held* holding = heldAt(number);
    if (holding == nullptr) throw Error("index page " + std::to_string(number) + " is not held");
    // Everything that may fail comes before the first byte changes.
    const Bytes bytes = insert ? entry : holding->page->entries.last(at);
    const Taken taken{holding->page, insert, at, takenBytes_.size(), bytes.size()};
    takenBytes_.insert(takenBytes_.end(), bytes.begin(), bytes.end());
    if (insert) const_cast<ParsedIndexPage&>(*holding->page).entries.reserve(1, entry.size());
    taken_.reserve(taken_.size() + 1);
    written_[number] = {holding->page, true};
    taken_.push_back(taken);
    redo(taken);
}

void IndexPageCache::undo(const Taken& taken) {
    auto& entries = const_cast<ParsedIndexPage&>(*taken.page).entries;  // made by this cache
    if (taken.inserted) {
        entries.erase(taken.at);
    } else {
        entries.insert(taken.at, Bytes(takenBytes_).subspan(taken.bytesAt, taken.bytesSize), 0);
    }
}

void IndexPageCache::redo(const Taken& taken) {
    auto& entries = const_cast<ParsedIndexPage&>(*taken.page).entries;  // made by this cache
    if (taken.inserted) {
        entries.insert(taken.at, Bytes(takenBytes_).subspan(taken.bytesAt, taken.bytesSize), 0);
    } else {
        entries.erase(taken.at);
    }
}

void IndexPageCache::beginPlan() {
    // A plan dropped before it was staged gives back what it changed of held pages.
    for (auto taken = taken_.rbegin(); taken != taken_.rend(); ++taken) undo(*taken);
    taken_.clear();
    takenBytes_.clear();
    written_.clear();
    current_.clear();
}

void IndexPageCache::planStaged() {
    taken_.clear();  // the held pages changed keep their changes
    takenBytes_.clear();
    for (auto& [number, written] : written_) {
        if (!written.inPlace) {
            keep(number, Kept{pager_.pageStamp(number), std::move(written.page)});
            continue;
        }
        if (Held* held = heldAt(number)) {
            // Changed where it lies, or replaced by what was written.
            if (held->page != written.page) {
                recycle(std::exchange(held->page, std::move(written.page)));
            }
            pager_.holdAgain(number);
            continue;
        }
        // The image as it stands has the prefix and links the edits kept.
        if (number >= held_.size()) held_.resize(std::size_t(number) + 1);
        held_[number] = Held{pager_.read(number), std::move(written.page)};
        pager_.hold(number, *this);
    }
    beginPlan();
}

PageRef IndexPageCache::compose(std::uint32_t number) {
    Held* held = heldAt(number);
    if (held == nullptr) throw Error("index page " + std::to_string(number) + " is not held");
    // Composed as staged: a change this plan made to it where it lies is undone meanwhile.
    const auto taken = std::find_if(taken_.begin(), taken_.end(),
                                    [&](const Taken& each) { return each.page == held->page; });
    if (taken != taken_.end()) undo(*taken);
    PageImage image = *held->base;
    try {
        writeOver(layout_, image, held->page, number);
    } catch (...) {
        if (taken != taken_.end()) redo(*taken);
        throw;
    }
    if (taken != taken_.end()) redo(*taken);
    auto composed = std::make_shared<const PageImage>(std::move(image));
    // Composing changes nothing of what the page reads as: its stamp stays.
    keep(number, Kept{pager_.pageStamp(number), std::move(held->page)});
    *held = Held{};
    return composed;
}

PageImage& IndexPageCache::image(PagePlan& plan, std::uint32_t number) {
    PageImage& image = plan.edit(number);
    if (Written* written = written_.find(number); written != nullptr && written->inPlace) {
        // The image is the page's before this plan, with the prefix and links it kept.
        writeOver(layout_, image, written->page, number);
        written->inPlace = false;
    }
    return image;
}

void IndexPageCache::keep(std::uint32_t number, Kept kept) {
    if (kept_.size() >= kKeptPages && !kept_.count(number)) {
        // First the pages changed since.
        std::erase_if(kept_, [this](const auto& entry) {
            return entry.second.stamp != pager_.pageStamp(entry.first);
        });
        if (kept_.size() >= kKeptPages) kept_.clear();
    }
    Kept& slot = kept_[number];
    recycle(std::exchange(slot.page, std::move(kept.page)));
    slot.stamp = kept.stamp;
}

IndexItems IndexPageCache::spareItems() {
    if (spare_.empty()) return {};
    IndexItems items = std::move(spare_.back());
    spare_.pop_back();
    return items;
}

std::vector<std::size_t>& IndexPageCache::removalPath(std::uint32_t root) {
    for (auto& [page, path] : removalPaths_) {
        if (page == root) return path;
    }
    return removalPaths_.emplace_back(root, std::vector<std::size_t>{}).second;
}

void IndexPageCache::recycle(Page page) {
    if (!page || page.use_count() != 1) return;
    // Made by this cache or the index tree, never const itself: only the handle is.
    auto reused = std::const_pointer_cast<ParsedIndexPage>(std::move(page));
    if (reused->entries.holdsBuffers() && spare_.size() < kSpareItems) {
        spare_.push_back(std::move(reused->entries));
    }
}

}  // namespace jet
