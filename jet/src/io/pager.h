#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/bytes.h"
#include "format/page_format.h"
#include "io/file_lock.h"
#include "io/storage.h"

namespace jet {

struct PagerWriting;

using PageImage = std::vector<std::uint8_t>;
using PageRef = std::shared_ptr<const PageImage>;

// A writer that keeps some of its staged pages in a form of its own, so that a page changed by
// many changes of one commit group is composed into an image once: when it is read, or when
// the group commits.
class PageHolder {
  public:
    // The page's image; the holder no longer holds it.
    virtual PageRef compose(std::uint32_t page) = 0;

  protected:
    ~PageHolder() = default;
};

// The one place that reads and writes pages of the file, through its one open File. Pages come
// decrypted, through a small cache; page images staged by a writer in `overlay_` take
// precedence over the file.
class Pager {
  public:
    Pager(Storage& storage, std::unique_ptr<File> file, std::size_t pageSize);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const std::string& path() const { return path_; }
    std::size_t pageSize() const { return pageSize_; }
    std::uint32_t pageCount() const { return pageCount_; }

    // Pages other than the header are RC4-encrypted with (key XOR page number) when non-zero.
    void setDatabaseKey(std::uint32_t key) { databaseKey_ = key; }

    // A page as the engine sees it: staged image or decrypted file contents.
    PageRef read(std::uint32_t page);
    // Changes whenever what read() gives for the page may have changed (an image staged, a
    // change held, a failed commit, another program's change; not a held change composed):
    // what was built from the page holds while this stays, without keeping its image.
    std::uint64_t pageStamp(std::uint32_t page) const {
        return page < stamps_.size() && stamps_[page] > stampBase_ ? stamps_[page] : stampBase_;
    }

    // While one lives, what is read is one state of the file, which no commit of another
    // program changes meanwhile (file_lock.h). Its start rolls back what a writer that died
    // left, and notices when another program changed the file since it was last read: the
    // cached pages are dropped then, and the handler re-reads what was built from them.
    // Nested scopes are one; under the write lock nobody else changes the file anyway.
    class ReadScope {
      public:
        explicit ReadScope(Pager& pager);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

      private:
        Pager& pager_;
    };
    void onFileChanged(std::function<void()> reread) { reread_ = std::move(reread); }
    // How many times another program's change was noticed and read again.
    std::uint64_t rereads() const { return rereads_; }
    // Whether a read rolled back what a writer that died mid-commit left.
    bool rolledBackJournal() const { return rolledBackJournal_; }

    // Writing (pager_writing.cpp), on a file opened for writing. The write lock is taken by
    // beginWriting, which first catches up with what another program changed, and let go by
    // endWriting, after its commit. Staged images are what every read sees at once; they
    // reach the file, journalled, at the next commit, which comes at the latest
    // `commitInterval` after the first image of its group was staged, or sooner once the group
    // holds many pages (commitIfDue). Each stage() is one change. A commit that fails drops
    // its group, so that reads show the file again, and refuses every later change: what was
    // planned on top of the lost images would not fit the file.
    void enableWriting(std::chrono::milliseconds commitInterval);
    bool writable() const { return writing_ != nullptr; }
    bool holdsWriteLock() const;
    void beginWriting();
    void endWriting();
    void stage(std::map<std::uint32_t, PageImage> images);
    // A change of the group that `holder` keeps: read as `holder` composes it.
    void hold(std::uint32_t page, PageHolder& holder);
    // A further change of a page the caller holds and has not been asked to compose since:
    // as `hold`, without looking the page up.
    void holdAgain(std::uint32_t page);
    // What `holder` keeps is staged as images (a holder going away); should that fail, the
    // group is dropped.
    void composeHeld(const PageHolder& holder) noexcept;
    // A buffer for a page copy, reusing one a staged image replaced (saves allocations).
    PageImage spareImage();
    void commitIfDue();
    // commitIfDue right after a change: changes come microseconds apart, so the clock is read
    // only every few of them.
    void commitIfDueAfterChange();
    void commit();
    std::uint64_t changesStaged() const { return changesStaged_; }
    std::uint64_t changesSaved() const { return changesSaved_; }
    // For destructors: commits, reporting a failure on standard error since it cannot throw.
    void commitBeforeClosing() noexcept;

  protected:
    std::unordered_map<std::uint32_t, PageRef> overlay_;  // looked up on every read

  private:
    void readFromFile(std::uint32_t page, PageImage& into);
    // The list a cached page is in: pages read alone, or pages a run read.
    std::list<std::uint32_t>& listOf(bool readInRun) { return readInRun ? runPages_ : recent_; }
    // An image for a page about to be cached in that list, making room for it.
    PageRef cacheSlot(bool readInRun);
    void cacheAs(std::uint32_t page, PageRef image, bool readInRun);
    // Forgets the cached copy of a page, if any.
    void uncache(std::uint32_t page);
    void clearCache();
    // A scan reads the file in runs: `page` and the pages after it that are neither cached nor
    // staged, in one read, all cached; the page's image, or null when that read fails (each
    // page read alone then fails as it would).
    PageRef readRun(std::uint32_t page);
    void place(std::uint32_t page, PageRef image);
    // What the file held of a page the group now changes, for the commit to compare.
    void noteBase(std::uint32_t page);
    // What read() gives for the page changes: a staged image, a held change.
    void restamp(std::uint32_t page);
    void composeHeld(std::unordered_map<std::uint32_t, PageHolder*>::iterator held);
    bool groupEmpty() const { return overlay_.empty() && held_.empty(); }
    void beginRead();
    void endRead();
    // Compares the file with what was seen of it last; drops the cache and re-reads when
    // another program changed it.
    void catchUp();
    // After this program's own writes, the file as it now stands is what was seen of it.
    void noteOwnState();
    // Every page may read otherwise now.
    void stampAll();
    PageImage rawHeader() const;
    // Encrypts or decrypts one page's bytes in place (RC4 is its own inverse).
    void applyPageKey(std::uint32_t page, PageImage& bytes) const;
    // The checksum of a page's bytes as they go on disk, seeded with its number.
    std::uint32_t onDiskChecksum(std::uint32_t page, const PageImage& image) const;

    static constexpr std::size_t kCachedPages = 256;
    static constexpr std::uint32_t kPagesARun = 16;
    // Pages read in runs are kept apart, this many at most: a scan reads each page once, and
    // would otherwise push every page read alone (definitions, maps, index pages) out of the
    // cache, and cycle through more memory than the processor's cache holds.
    static constexpr std::size_t kCachedRunPages = 2 * kPagesARun;

    Storage& storage_;
    std::unique_ptr<File> file_;
    std::string path_;
    std::size_t pageSize_;
    std::uint32_t pageCount_ = 0;
    std::uint32_t databaseKey_ = 0;
    std::list<std::uint32_t> recent_;    // pages read alone, most recently used first
    std::list<std::uint32_t> runPages_;  // pages read in runs, most recently used first
    struct CacheEntry {
        PageRef image;
        std::list<std::uint32_t>::iterator position;  // in listOf(readInRun)
        bool readInRun;
    };
    std::unordered_map<std::uint32_t, CacheEntry> cache_;
    std::optional<std::uint32_t> lastMissed_;  // the page read from the file last
    std::optional<std::uint32_t> lastRunEnd_;  // the last page of the run read last
    std::vector<std::uint8_t> run_;            // what readRun read, before it is cached
    std::unique_ptr<PagerWriting> writing_;
    std::unordered_map<std::uint32_t, PageHolder*> held_;  // staged pages not yet composed
    std::vector<PageImage> spares_;
    // Each staged page's stamp; a page without one, or an older one, has `stampBase_`.
    std::vector<std::uint64_t> stamps_;
    std::uint64_t stampBase_ = 0;
    std::uint64_t lastStamp_ = 0;
    std::uint64_t changesStaged_ = 0;
    std::uint64_t changesSaved_ = 0;
    std::string lostChanges_;  // why a commit failed; empty while none has

    int readDepth_ = 0;
    std::unique_ptr<ReadLock> readLock_;
    std::optional<FileStamp> seen_;  // the file when it was last read; nothing before that
    PageImage seenHeader_;
    bool rereadPending_ = false;  // a re-read failed and is to be tried again
    std::uint64_t rereads_ = 0;
    bool rolledBackJournal_ = false;
    std::function<void()> reread_;
};

}  // namespace jet
