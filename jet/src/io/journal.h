#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/storage.h"

namespace jet {

// Page number to the page's bytes as they stand on disk.
using PageImages = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// The unit a page write may be torn at: a page cut short by a crash is part old, part new.
inline constexpr std::size_t kJournalSectorSize = 512;

// One page a commit overwrites: its bytes before, and a checksum of each sector of the bytes
// that replace them.
struct JournaledPage {
    std::vector<std::uint8_t> original;
    std::vector<std::uint32_t> newSectors;
};

// The rollback journal beside a database file ("FILE-journal"): the original images of the
// pages a commit is about to overwrite, and what identifies the file it was written for: its
// size before and after, its header page and the new contents of the pages. Every part carries
// a checksum; a journal that is not whole was never synced, so the database was not touched yet.
struct Journal {
    std::uint32_t pageSize = 0;
    std::uint64_t originalFileSize = 0;
    std::uint64_t committedFileSize = 0;
    std::uint32_t headerChecksum = 0;  // page 0 as it was
    std::map<std::uint32_t, JournaledPage> pages;
};

// Where a file's journal goes: beside the real file when `databasePath` is a symbolic link.
std::string journalPathFor(const std::string& databasePath);

// The journal for committing `change` (page images as they go on disk) to `database`.
Journal journalFor(const File& database, std::uint32_t pageSize, const PageImages& change);
// The same without its pages: the sizes and the header page's checksum.
Journal journalHeaderFor(const File& database, std::uint32_t pageSize, const PageImages& change);
// The journal's entry for overwriting `page` of `database` with `image`.
JournaledPage journaledPage(const File& database, std::uint32_t pageSize, std::uint32_t page,
                            const std::vector<std::uint8_t>& image);
// The checksum of each sector of `image`, the new bytes of `page`, as its entry keeps them.
std::vector<std::uint32_t> sectorChecksums(std::uint32_t page,
                                           const std::vector<std::uint8_t>& image);

// Empty when `database` is in a state that the journal's commit, cut short at any moment
// (also during its rollback), can leave; else what differs, for a refusal to roll back.
std::optional<std::string> differenceFrom(const Journal& journal, const File& database);

// Creates the journal, writes it whole and syncs it and its directory.
void writeJournal(Storage& storage, const std::string& path, const Journal& journal);

// Writes a journal entry by entry, in pieces of a bounded size: a big commit holds neither a
// buffer as big as itself nor the original of every page at once.
class JournalWriter {
  public:
    // Creates the journal at `path` with the header of `journal` (its pages ignored), for
    // `count` entries.
    JournalWriter(Storage& storage, const std::string& path, const Journal& journal,
                  std::uint32_t count);
    // The entry of `page` with `original`, its bytes before the commit; returns their plainCrc.
    std::uint32_t addOriginal(std::uint32_t page, const std::vector<std::uint32_t>& newSectors,
                              std::span<const std::uint8_t> original);
    // Writes what is left, then syncs the journal and its directory.
    void finish();

  private:
    // Room for the next entry, its page number and sector checksums put; the original goes at
    // the returned place.
    std::uint8_t* beginEntry(std::uint32_t page, const std::vector<std::uint32_t>& newSectors);
    // The entry begun last gets its checksum, from the original's plainCrc.
    void endEntry(std::uint32_t originalCrc);
    void flush();

    Storage& storage_;
    std::string path_;
    std::unique_ptr<File> file_;
    std::uint32_t pageSize_;
    std::uint32_t count_;
    std::uint32_t added_ = 0;
    std::uint64_t offset_;
    std::vector<std::uint8_t> piece_;
    std::size_t entryAt_ = 0;  // where the entry begun last starts in `piece_`
};

// The journal at `path` when it is whole; nullopt when there is none or it is incomplete.
std::optional<Journal> readJournal(Storage& storage, const std::string& path);

}  // namespace jet
