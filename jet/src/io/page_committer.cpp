#include "io/page_committer.h"

#include "jet/database.h"

namespace jet {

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
    if (journal->pageSize != pageSize_) {
        throw Error(journalPath_ + ": the journal's page size does not match the file's");
    }
    restore(*journal);
    storage_.remove(journalPath_);
    return true;
}

void PageCommitter::commit(const PageImages& pages) {
    if (pages.empty()) return;
    Journal journal;
    journal.pageSize = pageSize_;
    journal.originalFileSize = database_.size();
    const std::uint64_t pagesInFile = journal.originalFileSize / pageSize_;
    for (const auto& [page, image] : pages) {
        if (image.size() != pageSize_) {
            throw Error(database_.path() + ": page " + std::to_string(page) +
                        " was staged with the wrong size");
        }
        if (page >= pagesInFile) continue;  // a new page: rolling back truncates it away
        std::vector<std::uint8_t> original(pageSize_);
        database_.readAt(std::uint64_t{page} * pageSize_, original);
        journal.originals.emplace(page, std::move(original));
    }

    try {
        writeJournal(storage_, journalPath_, journal);
    } catch (const Error& e) {
        try {
            storage_.remove(journalPath_);
        } catch (const Error&) {
            // An incomplete journal is ignored by the next open.
        }
        throw Error(std::string(e.what()) + "; nothing was written to " + database_.path());
    }

    try {
        for (const auto& [page, image] : pages) {
            database_.writeAt(std::uint64_t{page} * pageSize_, image);
        }
        database_.sync();
    } catch (const Error& e) {
        try {
            restore(journal);
            storage_.remove(journalPath_);
        } catch (const Error&) {
            throw Error(std::string(e.what()) + "; the file will be restored from " + journalPath_ +
                        " when it is next opened");
        }
        throw Error(std::string(e.what()) + "; the file was restored to its state before");
    }
    storage_.remove(journalPath_);
}

void PageCommitter::restore(const Journal& journal) {
    for (const auto& [page, image] : journal.originals) {
        database_.writeAt(std::uint64_t{page} * pageSize_, image);
    }
    if (database_.size() > journal.originalFileSize) database_.truncate(journal.originalFileSize);
    database_.sync();
}

}  // namespace jet
