#include "io/pager.h"

#include <array>

#include "io/pager_writing.h"
#include "io/rc4.h"
#include "io/write_access.h"

namespace jet {
Pager::Pager(Storage& storage, std::unique_ptr<File> file, std::size_t pageSize)
    : storage_(storage), file_(std::move(file)), path_(file_->path()), pageSize_(pageSize) {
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
    if (!held_.empty()) {
        if (const auto held = held_.find(page); held != held_.end()) composeHeld(held);
    }
    if (const auto staged = overlay_.find(page); staged != overlay_.end()) return staged->second;
    if (const auto hit = cache_.find(page); hit != cache_.end()) {
        recent_.splice(recent_.begin(), recent_, hit->second.position);
        return hit->second.image;
    }
    if (page >= pageCount_ || page == 0 || !cache_.contains(page - 1)) {
        PageRef image = freeImage();
        readFromFile(page, const_cast<PageImage&>(*image));
        cachePage(page, image);
        return image;
    }
    return readRun(page);
}

// The page before this one was read lately: a scan, most likely, reading page after page. The
// pages after it that are not at hand yet come with it, in one system call; a run small enough
// to stay in the processor's nearest cache until the scan reaches it.
PageRef Pager::readRun(std::uint32_t page) {
    const std::size_t most = std::max<std::size_t>(1, kReadRunBytes / pageSize_);
    std::uint32_t end = page + 1;
    while (end < pageCount_ && end - page < most && !cache_.contains(end) &&
           !overlay_.contains(end) && !held_.contains(end)) {
        ++end;
    }
    std::vector<PageRef> images;
    std::vector<std::span<std::uint8_t>> buffers;
    for (std::uint32_t next = page; next < end; ++next) {
        // Cached images are made here, as mutable objects.
        auto& bytes = const_cast<PageImage&>(*images.emplace_back(freeImage()));
        bytes.resize(pageSize_);
        buffers.emplace_back(bytes);
    }
    const std::size_t filled =
        file_->readRunAt(static_cast<std::uint64_t>(page) * pageSize_, buffers);
    // The file may have been cut short since its size was read: the page itself then fails as
    // one read alone would, the others are simply not kept.
    if (filled == 0) readFromFile(page, const_cast<PageImage&>(*images.front()));
    for (std::size_t i = filled; i-- > 0;) {
        applyPageKey(page + static_cast<std::uint32_t>(i), const_cast<PageImage&>(*images[i]));
        cachePage(page + static_cast<std::uint32_t>(i), images[i]);
    }
    return images.front();
}

// A buffer for a page about to be read: the image the cache lets go of when it is full,
// unless somebody still holds it.
PageRef Pager::freeImage() {
    if (cache_.size() >= kCachedPages) {
        const auto oldest = cache_.find(recent_.back());
        PageRef image;
        if (oldest->second.image.use_count() == 1) image = std::move(oldest->second.image);
        cache_.erase(oldest);
        recent_.pop_back();
        if (image) return image;
    }
    return std::make_shared<PageImage>();
}

void Pager::cachePage(std::uint32_t page, PageRef image) {
    recent_.push_front(page);
    cache_.emplace(page, CacheEntry{std::move(image), recent_.begin()});
}

Pager::ReadScope::ReadScope(Pager& pager) : pager_(pager) {
    pager_.beginRead();
}

Pager::ReadScope::~ReadScope() {
    pager_.endRead();
}

void Pager::beginRead() {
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
        catchUp();
    } catch (...) {
        readLock_.reset();
        --readDepth_;
        throw;
    }
}

void Pager::endRead() {
    if (--readDepth_ == 0) readLock_.reset();
}

PageImage Pager::rawHeader() const {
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
    if (first) return;
    cache_.clear();
    recent_.clear();
    stampAll();
    ++rereads_;
    rereadPending_ = true;
    if (reread_) reread_();
    rereadPending_ = false;
}

void Pager::stampAll() {
    stampBase_ = ++lastStamp_;
    stamps_.clear();
}

void Pager::noteOwnState() {
    seen_ = stampOf(*file_);
    seenHeader_ = rawHeader();
}

}  // namespace jet
