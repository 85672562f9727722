#pragma once

#include <cstdint>
#include <map>

#include "io/journal.h"
#include "io/storage.h"

namespace jet {

// The pager's write path: puts a set of page images into the database file so that a crash or
// power loss at any moment leaves the set wholly there or wholly absent. The original images
// go to the rollback journal and are synced before any page is overwritten; the journal's
// removal is the moment of commit.
class PageCommitter {
  public:
    PageCommitter(Storage& storage, File& database, std::uint32_t pageSize);

    // Rolls back a journal that a crashed writer left beside the file. True if it did.
    bool recover();

    // Writes `pages` (bytes as they go on disk) durably, keeping readers out (file_lock.h)
    // while it writes them. `expected` holds the checksums (seeded with the page number) of
    // what some of them held when they were read: when the file holds anything else, another
    // program changed them meanwhile, and nothing is written. On failure the file is restored
    // to its state before the call and an Error is thrown; should even that fail, the journal
    // stays, and the next open rolls the file back.
    void commit(const PageImages& pages,
                const std::map<std::uint32_t, std::uint32_t>& expected = {});

  private:
    void restore(const Journal& journal);

    Storage& storage_;
    File& database_;
    std::uint32_t pageSize_;
    std::string journalPath_;
};

}  // namespace jet
