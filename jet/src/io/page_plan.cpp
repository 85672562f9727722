/*
 * Collects the page images of one change in memory. The first edit copies a page into the plan,
 * and later reads and edits use that copy. Pages read through the pager stay referenced in
 * `seen_`, so that the references read() gave out remain valid.
 */
#include "io/page_plan.h"

namespace jet {

const PageImage& PagePlan::read(std::uint32_t page) {
    if (const auto planned = planned_.find(page); planned != planned_.end()) {
        return planned->second;
    }
    // The reference is to the image, which `seen_` keeps alive, and not to the vector's element,
    // which moves as the vector grows.
    return *source(page);
}

PageRef PagePlan::shared(std::uint32_t page) {
    if (planned_.count(page)) return nullptr;
    // The caller holds what it gets: kept in `seen_` only when read() has it already.
    if (const PageRef* seen = findSeen(page)) return *seen;
    if (page >= pageCount_) return source(page);  // the error read() gives
    return pager_.read(page);
}

const PageRef& PagePlan::source(std::uint32_t page) {
    if (page >= pageCount_) {
        throw Error(pager_.path() + ": page " + std::to_string(page) +
                    " lies beyond the end of the file");
    }
    if (const PageRef* seen = findSeen(page)) return *seen;
    return seen_.emplace_back(page, pager_.read(page)).second;
}

const PageRef* PagePlan::findSeen(std::uint32_t page) const {
    for (const auto& [number, image] : seen_) {
        if (number == page) return &image;
    }
    return nullptr;
}

PageImage& PagePlan::edit(std::uint32_t page) {
    if (const auto planned = planned_.find(page); planned != planned_.end()) {
        return planned->second;
    }
    const PageImage& source = read(page);
    PageImage copy = pager_.spareImage();
    copy.assign(source.begin(), source.end());
    return planned_.emplace(page, std::move(copy)).first->second;
}

std::uint32_t PagePlan::append(PageImage image) {
    // With 10 pages, the new one is page 10 and the count becomes 11.
    const std::uint32_t page = pageCount_++;
    planned_.emplace(page, std::move(image));
    return page;
}

}  // namespace jet
