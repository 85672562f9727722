/*
 * Reads pages of the database file, decrypts them and caches them in two recency lists, one for
 * pages read alone and one for pages read in runs. A read goes through held changes, staged images
 * and the cache before it reaches the file, where a page that continues a scan brings its
 * successors along. The outermost ReadScope takes the read lock, has a leftover journal rolled
 * back and compares the file with what was last seen, dropping the cache if it differs. The lists
 * and the cache map point into each other and must change together.
 */
#include "io/pager.h"

#include <array>

#include "io/pager_writing.h"
#include "io/rc4.h"
#include "io/write_access.h"

namespace jet {
Pager::Pager(Storage& storage, std::unique_ptr<File> file, std::size_t pageSize)
    : storage_(storage), file_(std::move(file)), path_(file_->path()), pageSize_(pageSize) {
    // Only whole pages count: 10000 bytes at 4096 a page give 2.
    pageCount_ =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(file_->size() / pageSize_, kMaxPages));
}

Pager::~Pager() {
    if (writing_) commitBeforeClosing();
}

void Pager::applyPageKey(std::uint32_t page, PageImage& bytes) const {
    if (databaseKey_ == 0 || page == 0) return;
    std::array<std::uint8_t, 4> key{};
    writeU32(key, 0, databaseKey_ ^ page, "a page key");
    rc4Apply(key, bytes);
}

void Pager::readFromFile(std::uint32_t page, PageImage& into) {
    if (pageCount_ == 0) throw Error("the file is shorter than one page (truncated?)");
    if (page >= pageCount_) {
        throw Error("page " + std::to_string(page) + " lies beyond the end of the file (" +
                    std::to_string(pageCount_) + " pages; truncated?)");
    }
    into.resize(pageSize_);
    file_->readAt(static_cast<std::uint64_t>(page) * pageSize_, into);
    applyPageKey(page, into);
}

PageRef Pager::read(std::uint32_t page) {
    // A held change is composed before the lookups below, which would otherwise return an image
    // without it.
    if (!held_.empty()) {
        if (const auto held = held_.find(page); held != held_.end()) composeHeld(held);
    }
    if (const auto staged = overlay_.find(page); staged != overlay_.end()) return staged->second;
    if (const auto hit = cache_.find(page); hit != cache_.end()) {
        auto& list = listOf(hit->second.readInRun);
        // Splicing moves the list node itself, so the position stored in the cache entry stays
        // valid.
        list.splice(list.begin(), list, hit->second.position);
        return hit->second.image;
    }
    // A scan goes on after the page read last, or after the last run when reads of other pages
    // came between (a change reading a page with room for its row, say).
    const bool scanning =
        (lastMissed_ && page == *lastMissed_ + 1) || (lastRunEnd_ && page == *lastRunEnd_ + 1);
    lastMissed_ = page;
    if (scanning) {
        if (PageRef image = readRun(page)) return image;
    }
    PageRef image = cacheSlot(false);
    // The page is cached only after this read succeeds, so a failed read leaves no half-filled
    // image behind.
    readFromFile(page, const_cast<PageImage&>(*image));
    cacheAs(page, image, false);
    return image;
}

PageRef Pager::cacheSlot(bool readInRun) {
    auto& list = listOf(readInRun);
    if (list.size() >= (readInRun ? kCachedRunPages : kCachedPages)) {
        const auto oldest = cache_.find(list.back());
        PageRef image = std::move(oldest->second.image);
        cache_.erase(oldest);
        list.pop_back();
        // A scan reads page after page: the image the cache lets go of takes the next one,
        // unless somebody still holds it.
        if (image.use_count() == 1) return image;
    }
    return std::make_shared<PageImage>();  // cached images are made here, as mutable objects
}

// The page must not be cached already: emplace would keep the old entry while the list gained a
// second node for it.
void Pager::cacheAs(std::uint32_t page, PageRef image, bool readInRun) {
    auto& list = listOf(readInRun);
    list.push_front(page);
    cache_.emplace(page, CacheEntry{std::move(image), list.begin(), readInRun});
}

void Pager::uncache(std::uint32_t page) {
    if (const auto hit = cache_.find(page); hit != cache_.end()) {
        listOf(hit->second.readInRun).erase(hit->second.position);
        cache_.erase(hit);
    }
}

void Pager::clearCache() {
    cache_.clear();
    recent_.clear();
    runPages_.clear();
}

PageRef Pager::readRun(std::uint32_t page) {
    const auto known = [this](std::uint32_t other) {
        return overlay_.count(other) != 0 || held_.count(other) != 0 || cache_.count(other) != 0;
    };
    std::uint32_t count = 1;
    while (count < kPagesARun && page + count < pageCount_ && !known(page + count)) ++count;
    // The run stops at the first page already known: from page 8 with page 12 cached it covers 8
    // to 11. A run of one is left to the caller's single read.
    if (count == 1) return nullptr;
    run_.resize(count * pageSize_);
    try {
        file_->readAt(static_cast<std::uint64_t>(page) * pageSize_, run_);
    } catch (const Error&) {
        return nullptr;  // read alone, each page fails as it would
    }
    PageRef first;
    // The last first, so that the page asked for is the most recently used.
    for (std::uint32_t i = count; i-- > 0;) {
        // A run is at most half of what its list holds, so the pages evicted here come from
        // earlier runs, not from this one.
        PageRef image = cacheSlot(true);
        auto& bytes = const_cast<PageImage&>(*image);
        const auto from = run_.begin() + static_cast<std::ptrdiff_t>(i * pageSize_);
        bytes.assign(from, from + static_cast<std::ptrdiff_t>(pageSize_));
        applyPageKey(page + i, bytes);
        if (i == 0) first = image;
        cacheAs(page + i, std::move(image), true);
    }
    // The run's end counts as the last miss: after a run of 8 to 23, a read of page 24 starts the
    // next one.
    lastMissed_ = page + count - 1;
    lastRunEnd_ = lastMissed_;
    return first;
}

Pager::ReadScope::ReadScope(Pager& pager) : pager_(pager) {
    pager_.beginRead();
}

Pager::ReadScope::~ReadScope() {
    pager_.endRead();
}

void Pager::beginRead() {
    // The depth is counted even when no lock is taken, because endRead lowers it in every case.
    if (readDepth_++ > 0 || holdsWriteLock()) return;
    try {
        readLock_ = std::make_unique<ReadLock>(*file_);
        if (hotJournalBeside(storage_, *file_)) {
            // Rolling back needs the readers out, this one too.
            readLock_.reset();
            const bool rolledBack = writing_ ? lockForWriting(storage_, *file_).rolledBack
                                             : rollBackLeftoverJournal(storage_, path_);
            rolledBackJournal_ = rolledBackJournal_ || rolledBack;
            readLock_ = std::make_unique<ReadLock>(*file_);
        }
        // Compared only under the read lock, so that no commit of another program falls between
        // the check and the reads that follow.
        catchUp();
    } catch (...) {
        // When the ReadScope constructor throws, its destructor does not run, so the lock and the
        // depth are undone here.
        readLock_.reset();
        --readDepth_;
        throw;
    }
}

void Pager::endRead() {
    if (--readDepth_ == 0) readLock_.reset();
}

PageImage Pager::rawHeader() const {
    // The file may be shorter than a page, even empty. The bytes need no decrypting, as the header
    // page is stored plain.
    PageImage header(std::min<std::uint64_t>(file_->size(), pageSize_));
    file_->readAt(0, header);
    return header;
}

void Pager::catchUp() {
    const FileStamp now = stampOf(*file_);
    PageImage header = rawHeader();
    if (seen_ && *seen_ == now && header == seenHeader_ && !rereadPending_) return;
    const bool first = !seen_;
    seen_ = now;
    seenHeader_ = std::move(header);
    // The file may have grown since it was opened, before anything was read.
    pageCount_ =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(now.size / pageSize_, kMaxPages));
    // The first look has no earlier state to compare with, so it only records one.
    if (first) return;
    clearCache();
    stampAll();
    ++rereads_;
    // Set before the handler runs and cleared after it: if the handler throws, the flag stays, and
    // the next scope tries again although the file now matches what was seen.
    rereadPending_ = true;
    if (reread_) reread_();
    rereadPending_ = false;
}

void Pager::stampAll() {
    // The new base is above every stamp given so far, so each page now reports it: after stamp 7,
    // all pages read 8.
    stampBase_ = ++lastStamp_;
    stamps_.clear();
}

// Without this the next catchUp would take this program's own commit for another's and drop the
// cache.
void Pager::noteOwnState() {
    seen_ = stampOf(*file_);
    seenHeader_ = rawHeader();
}

}  // namespace jet
