#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "io/storage.h"

namespace jet {

// Page number to the page's bytes as they stand on disk.
using PageImages = std::map<std::uint32_t, std::vector<std::uint8_t>>;

// The rollback journal beside a database file ("FILE-journal"): the original images of the
// pages a commit is about to overwrite, and the file's size before it. Every image carries a
// checksum; a journal that is not whole was never synced, so the database was not touched yet.
struct Journal {
    std::uint32_t pageSize = 0;
    std::uint64_t originalFileSize = 0;
    PageImages originals;
};

std::string journalPathFor(const std::string& databasePath);

// Creates the journal, writes it whole and syncs it and its directory.
void writeJournal(Storage& storage, const std::string& path, const Journal& journal);

// The journal at `path` when it is whole; nullopt when there is none or it is incomplete.
std::optional<Journal> readJournal(Storage& storage, const std::string& path);

}  // namespace jet
