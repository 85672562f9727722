// The pager's write side: staging page images and committing them in groups.
#include <iostream>

#include "io/checksum.h"
#include "io/pager.h"
#include "io/pager_writing.h"
#include "io/write_access.h"

namespace jet {
namespace {

constexpr std::size_t kSpareImages = 16;
// A commit holds a group's pages as written and as the journal keeps their originals: a group
// of this many pages (8 MB of Jet 4 pages) commits before it is due, so memory stays flat.
constexpr std::size_t kGroupPages = 2048;
// Reading the clock costs as much as a sixth of a row's change; a commit comes at most this
// many changes after it is due.
constexpr unsigned kChangesAClockRead = 16;

}  // namespace

void Pager::enableWriting(std::chrono::milliseconds commitInterval) {
    writing_ = std::make_unique<PagerWriting>(
        storage_, *file_, static_cast<std::uint32_t>(pageSize_), commitInterval);
}

bool Pager::holdsWriteLock() const {
    return writing_ && writing_->lock;
}

void Pager::beginWriting() {
    if (!writing_) throw Error(path_ + ": the file was opened read-only");
    if (writing_->lock) return;
    writing_->lock = lockForWriting(storage_, *file_).lock;
    try {
        // A file put in its place (a copy moved over it) would take no change written here.
        const std::optional<FileStamp> named = stampOfPath(path_);
        if (!named || !named->sameFileAs(stampOf(*file_))) {
            throw Error(
                "another program replaced or removed the file since it was opened; open "
                "it again");
        }
        const ReadScope reading(*this);
        catchUp();
    } catch (...) {
        writing_->lock.reset();
        throw;
    }
}

void Pager::endWriting() {
    if (!holdsWriteLock()) return;
    try {
        commit();
    } catch (...) {
        writing_->lock.reset();
        throw;
    }
    noteOwnState();
    writing_->lock.reset();
}

void Pager::stage(std::map<std::uint32_t, PageImage> images) {
    if (!holdsWriteLock()) {
        throw Error(path_ + (writable() ? ": changes are made only under the write lock"
                                        : ": the file was opened read-only"));
    }
    if (!lostChanges_.empty()) {
        throw Error(path_ + ": no further change is taken after a failed save (" + lostChanges_ +
                    "); open the file again");
    }
    for (const auto& [page, image] : images) {
        if (image.size() != pageSize_) throw Error(path_ + ": a page image has the wrong size");
    }
    ++changesStaged_;
    if (groupEmpty() && images.empty()) changesSaved_ = changesStaged_;  // nothing to write
    if (groupEmpty()) writing_->groupStart = std::chrono::steady_clock::now();
    for (auto& [page, image] : images) {
        // What the holder kept of the page goes first, so that it holds nothing stale.
        if (const auto held = held_.find(page); held != held_.end()) composeHeld(held);
        restamp(page);
        if (const auto staged = overlay_.find(page);
            staged != overlay_.end() && staged->second.use_count() == 1) {
            // Nobody else sees the old image: swap the new one in and keep the old buffer.
            const_cast<PageImage&>(*staged->second).swap(image);
            if (spares_.size() < kSpareImages) spares_.push_back(std::move(image));
            continue;
        }
        place(page, std::make_shared<const PageImage>(std::move(image)));
    }
}

void Pager::restamp(std::uint32_t page) {
    if (page >= stamps_.size()) stamps_.resize(page + 1, stampBase_);
    stamps_[page] = ++lastStamp_;
}

void Pager::noteBase(std::uint32_t page) {
    // The first time in a group only: a page held or staged again keeps what the file held.
    if (writing_->bases.count(page)) return;
    if (const auto hit = cache_.find(page); hit != cache_.end()) {
        writing_->bases.emplace(page, onDiskChecksum(page, *hit->second.image));
    }
}

void Pager::place(std::uint32_t page, PageRef image) {
    const auto [slot, added] = overlay_.try_emplace(page);
    if (added) noteBase(page);
    slot->second = std::move(image);
    if (page >= pageCount_) pageCount_ = page + 1;
}

void Pager::hold(std::uint32_t page, PageHolder& holder) {
    if (!holdsWriteLock()) throw Error(path_ + ": changes are made only under the write lock");
    if (groupEmpty()) writing_->groupStart = std::chrono::steady_clock::now();
    if (const auto held = held_.find(page); held != held_.end()) {
        held->second = &holder;  // held again: what the file held was noted the first time
    } else {
        if (!overlay_.count(page)) noteBase(page);
        held_.emplace(page, &holder);
    }
    restamp(page);
}

void Pager::holdAgain(std::uint32_t page) {
    if (!holdsWriteLock()) throw Error(path_ + ": changes are made only under the write lock");
    restamp(page);
}

void Pager::composeHeld(std::unordered_map<std::uint32_t, PageHolder*>::iterator held) {
    const std::uint32_t page = held->first;
    // Composed first: a page that cannot be stays held, its changes neither lost nor written.
    PageRef image = held->second->compose(page);
    held_.erase(held);
    place(page, std::move(image));
}

void Pager::composeHeld(const PageHolder& holder) noexcept {
    for (auto held = held_.begin(); held != held_.end();) {
        if (held->second != &holder) {
            ++held;
            continue;
        }
        const auto current = held++;
        try {
            composeHeld(current);
        } catch (const std::exception& e) {
            // The holder goes, and what its group changed cannot all be written: the group is
            // dropped whole and later changes refused, as after a failed commit.
            lostChanges_ = e.what();
            held_.clear();
            overlay_.clear();
            writing_->bases.clear();
            return;
        }
    }
}

std::uint32_t Pager::onDiskChecksum(std::uint32_t page, const PageImage& image) const {
    if (databaseKey_ == 0 || page == 0) return checksum(image.data(), image.size(), page);
    PageImage bytes = image;
    applyPageKey(page, bytes);
    return checksum(bytes.data(), bytes.size(), page);
}

PageImage Pager::spareImage() {
    if (spares_.empty()) return {};
    PageImage image = std::move(spares_.back());
    spares_.pop_back();
    return image;
}

void Pager::commitIfDue() {
    if (!writing_ || groupEmpty()) return;
    writing_->changesSinceClockRead = 0;
    const auto age = std::chrono::steady_clock::now() - writing_->groupStart;
    if (age >= writing_->commitInterval || overlay_.size() + held_.size() >= kGroupPages) {
        commit();
    }
}

void Pager::commitIfDueAfterChange() {
    if (!writing_ || groupEmpty()) return;
    if (writing_->commitInterval.count() > 0 &&
        ++writing_->changesSinceClockRead < kChangesAClockRead &&
        overlay_.size() + held_.size() < kGroupPages) {
        return;
    }
    commitIfDue();
}

void Pager::commit() {
    if (!writing_) return;
    while (!held_.empty()) composeHeld(held_.begin());
    if (overlay_.empty()) {
        // Changes that staged no image (a value set to what it was) are saved as they stand.
        if (lostChanges_.empty()) changesSaved_ = changesStaged_;
        return;
    }
    // The group goes once committed or failed: an image nobody else holds is taken over rather
    // than copied.
    const auto onDisk = [this]() {
        PageImages raw;
        for (auto& [page, image] : overlay_) {
            PageImage bytes;
            if (image.use_count() == 1) {
                bytes.swap(const_cast<PageImage&>(*image));
            } else {
                bytes = *image;
            }
            applyPageKey(page, bytes);
            raw.emplace(page, std::move(bytes));
        }
        return raw;
    };
    try {
        writing_->committer.commit(onDisk(), writing_->bases);
    } catch (const Error& e) {
        lostChanges_ = e.what();
        overlay_.clear();
        spares_.clear();
        writing_->bases.clear();
        // The file may have been changed and restored since its pages were cached.
        clearCache();
        stampAll();
        pageCount_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(file_->size() / pageSize_, kMaxPages));
        throw;
    }
    writing_->bases.clear();
    changesSaved_ = changesStaged_;
    // The file now holds these images; cached copies from before are stale.
    for (const auto& [page, image] : overlay_) uncache(page);
    overlay_.clear();
}

void Pager::commitBeforeClosing() noexcept {
    try {
        commit();
    } catch (const std::exception& e) {
        // A destructor cannot throw: the file stays as it was at the last commit.
        std::cerr << path_ << ": the last changes were not saved: " << e.what() << "\n";
    }
}

}  // namespace jet
