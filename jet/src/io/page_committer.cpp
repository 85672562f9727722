#include "io/page_committer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "io/checksum.h"
#include "io/file_lock.h"
#include "jet/database.h"

namespace jet {
namespace {

// Consecutive pages go out in one write of up to this many: a fill changes page after page.
constexpr std::size_t kPagesAWrite = 64;
// Their originals are read for the journal in runs of up to this many, not a read a page.
constexpr std::size_t kPagesARead = 16;

void writePages(File& file, std::uint32_t pageSize, const PageImages& pages) {
    std::vector<std::uint8_t> run;
    std::uint32_t first = 0;
    const auto flush = [&] {
        if (!run.empty()) file.writeAt(std::uint64_t{first} * pageSize, run);
        run.clear();
    };
    for (const auto& [page, image] : pages) {
        const std::size_t inRun = run.size() / pageSize;
        // A new run starts when there is none, when the page does not follow the last one, or when
        // the run is full: pages 5, 6, 7 and 9 go out as three pages at page 5 and one at page 9.
        // Images must be exactly pageSize bytes, since the run's length gives its page count.
        if (inRun == 0 || page != first + inRun || inRun == kPagesAWrite) {
            flush();
            first = page;
        }
        run.insert(run.end(), image.begin(), image.end());
    }
    flush();
}

}  // namespace

PageCommitter::PageCommitter(Storage& storage, File& database, std::uint32_t pageSize)
    : storage_(storage),
      database_(database),
      pageSize_(pageSize),
      journalPath_(journalPathFor(database.path())) {}

bool PageCommitter::recover() {
    const std::optional<Journal> journal = readJournal(storage_, journalPath_);
    if (!journal) {
        // Absent, or cut short before it was synced: the file was never touched.
        if (storage_.exists(journalPath_)) storage_.remove(journalPath_);
        return false;
    }
    // The page size is compared first, as restore() places pages by pageSize_ and not by the
    // journal's own value.
    const std::optional<std::string> difference =
        journal->pageSize != pageSize_ ? std::optional<std::string>("its pages are of another size")
                                       : differenceFrom(*journal, database_);
    if (difference) {
        throw Error(database_.path() + ": " + journalPath_ +
                    " holds an interrupted change to another file, or to this one before it "
                    "was replaced (" +
                    *difference +
                    "); neither was changed. Put back the file it belongs to, or remove the "
                    "journal if the file was replaced on purpose (by a restored backup)");
    }
    // Restored before the journal is removed: if this stops in between, the journal still matches
    // the file, and the next recover() repeats the work.
    restore(*journal);
    storage_.remove(journalPath_);
    return true;
}

void PageCommitter::commit(const PageImages& pages,
                           const std::map<std::uint32_t, std::uint32_t>& expected) {
    if (pages.empty()) return;
    for (const auto& [page, image] : pages) {
        if (image.size() != pageSize_) {
            throw Error(database_.path() + ": page " + std::to_string(page) +
                        " was staged with the wrong size");
        }
    }
    const auto removeJournal = [this] {
        try {
            storage_.remove(journalPath_);
        } catch (const Error&) {
            // An incomplete journal is ignored by the next open.
        }
    };
    const auto dropJournal = [&](const Error& e) {
        removeJournal();
        // Groups committed before this one stay saved: the message speaks of this one alone.
        return Error(std::string(e.what()) +
                     "; none of the changes since the last save was written to " +
                     database_.path());
    };
    // The originals go to the journal a run of pages at a time: the commit holds no second image
    // of its group.
    const Journal header = journalHeaderFor(database_, pageSize_, pages);
    const std::uint64_t pagesInFile = header.originalFileSize / pageSize_;
    const auto journaled = std::count_if(
        pages.begin(), pages.end(), [&](const auto& entry) { return entry.first < pagesInFile; });
    std::optional<std::uint32_t> changedMeanwhile;
    try {
        JournalWriter journal(storage_, journalPath_, header,
                              static_cast<std::uint32_t>(journaled));
        std::vector<std::uint8_t> originals;  // a run of consecutive pages, read at once
        for (auto run = pages.begin(); run != pages.end() && !changedMeanwhile;) {
            // A new page is not journaled: rolling back truncates it away.
            if (run->first >= pagesInFile) {
                ++run;
                continue;
            }
            std::size_t count = 1;
            auto end = std::next(run);
            while (end != pages.end() && end->first == run->first + count &&
                   end->first < pagesInFile && count < kPagesARead) {
                ++end;
                ++count;
            }
            originals.resize(count * pageSize_);
            database_.readAt(std::uint64_t{run->first} * pageSize_, originals);
            for (std::size_t i = 0; run != end; ++run, ++i) {
                const auto& [page, image] = *run;
                const std::uint32_t originalCrc = journal.addOriginal(
                    page, sectorChecksums(page, image),
                    std::span<const std::uint8_t>(originals).subspan(i * pageSize_, pageSize_));
                const auto base = expected.find(page);
                if (base != expected.end() &&
                    checksumJoined(nullptr, 0, page, originalCrc, pageSize_) != base->second) {
                    changedMeanwhile = page;
                    break;
                }
            }
        }
        if (!changedMeanwhile) journal.finish();
    } catch (const Error& e) {
        throw dropJournal(e);
    }
    if (changedMeanwhile) {
        removeJournal();
        throw Error(database_.path() + ": another program changed page " +
                    std::to_string(*changedMeanwhile) +
                    " while this one was changing it, so nothing of these changes was written");
    }
    std::unique_ptr<CommitLock> readersOut;
    try {
        readersOut = std::make_unique<CommitLock>(database_);
    } catch (const Error& e) {
        throw dropJournal(e);
    }

    try {
        writePages(database_, pageSize_, pages);
        database_.sync();
    } catch (const Error& e) {
        try {
            // The originals are read back from the journal, which holds them all.
            const std::optional<Journal> journal = readJournal(storage_, journalPath_);
            if (!journal) throw Error(journalPath_ + " cannot be read back");
            restore(*journal);
            storage_.remove(journalPath_);
        } catch (const Error&) {
            // Readers coming back must take the journal for a dead writer's and roll it back,
            // not for a live writer's whose pages are whole.
            unlock(database_, LockByte::Writer);
            throw Error(std::string(e.what()) + "; the file will be restored from " + journalPath_ +
                        " when it is next opened");
        }
        throw Error(std::string(e.what()) +
                    "; the file was restored to its state at the last save");
    }
    storage_.remove(journalPath_);
}

// Needs a journal whose page size equals pageSize_. Running it again gives the same result:
// originals are rewritten in place and added pages cut off, so a file grown from 10 to 12 pages
// returns to 10. Its sync must come before the callers remove the journal.
void PageCommitter::restore(const Journal& journal) {
    for (const auto& [page, journaled] : journal.pages) {
        database_.writeAt(std::uint64_t{page} * pageSize_, journaled.original);
    }
    if (database_.size() > journal.originalFileSize) database_.truncate(journal.originalFileSize);
    database_.sync();
}

}  // namespace jet
