// What ties a journal to the one file, and the one state of it, that its commit was writing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/checksum.h"
#include "io/journal.h"

namespace jet {
namespace {

// The page number sits above the low eight bits and the sector index goes into them, so sector 3
// of page 5 is seeded with 0x503. The same bytes in another place therefore start from another
// seed. sectorChecksums and oldOrNew must both seed this way, or no rewritten sector would be
// recognised.
std::uint32_t sectorSeed(std::uint32_t page, std::size_t sector) {
    return (page << 8) ^ static_cast<std::uint32_t>(sector);
}

std::vector<std::uint8_t> readPage(const File& file, std::uint32_t page, std::uint32_t pageSize) {
    std::vector<std::uint8_t> bytes(pageSize);
    file.readAt(std::uint64_t{page} * pageSize, bytes);
    return bytes;
}

// Each sector as it was before the commit or as the commit wrote it.
bool oldOrNew(std::uint32_t page, const std::vector<std::uint8_t>& now,
              const JournaledPage& journaled) {
    // Sectors are judged one by one because an interrupted write can leave a page part old and
    // part new; such a mix still passes. The journaled original must be as long as the page, with
    // one checksum for each sector.
    for (std::size_t at = 0, s = 0; at < now.size(); at += kJournalSectorSize, ++s) {
        const std::size_t length = std::min(kJournalSectorSize, now.size() - at);
        if (std::memcmp(now.data() + at, journaled.original.data() + at, length) == 0) continue;
        if (checksum(now.data() + at, length, sectorSeed(page, s)) != journaled.newSectors[s]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string journalPathFor(const std::string& databasePath) {
    std::error_code error;
    // A database opened through a link and one opened by its real name must arrive at the same
    // journal. When the link cannot be resolved, the path is used as given.
    if (std::filesystem::is_symlink(databasePath, error)) {
        const std::filesystem::path real = std::filesystem::canonical(databasePath, error);
        if (!error) return real.string() + "-journal";
    }
    return databasePath + "-journal";
}

Journal journalHeaderFor(const File& database, std::uint32_t pageSize, const PageImages& change) {
    Journal journal;
    journal.pageSize = pageSize;
    journal.originalFileSize = database.size();
    journal.committedFileSize = journal.originalFileSize;
    if (!change.empty()) {
        // The highest page changed decides the final size: with 4096-byte pages, a 40960-byte file
        // and a change reaching page 11, it is 12 * 4096 = 49152. A change inside the file leaves
        // the size alone.
        journal.committedFileSize = std::max<std::uint64_t>(
            journal.committedFileSize, (std::uint64_t{change.rbegin()->first} + 1) * pageSize);
    }
    const std::vector<std::uint8_t> header = readPage(database, 0, pageSize);
    journal.headerChecksum = checksum(header.data(), header.size(), 0);
    return journal;
}

std::vector<std::uint32_t> sectorChecksums(std::uint32_t page,
                                           const std::vector<std::uint8_t>& image) {
    std::vector<std::uint32_t> sums;
    for (std::size_t at = 0, s = 0; at < image.size(); at += kJournalSectorSize, ++s) {
        const std::size_t length = std::min(kJournalSectorSize, image.size() - at);
        sums.push_back(checksum(image.data() + at, length, sectorSeed(page, s)));
    }
    return sums;
}

// Reads the original from the file, so it must run before the page is overwritten.
JournaledPage journaledPage(const File& database, std::uint32_t pageSize, std::uint32_t page,
                            const std::vector<std::uint8_t>& image) {
    return JournaledPage{readPage(database, page, pageSize), sectorChecksums(page, image)};
}

Journal journalFor(const File& database, std::uint32_t pageSize, const PageImages& change) {
    Journal journal = journalHeaderFor(database, pageSize, change);
    // Rounds down, so a partial page at the end counts as new.
    const std::uint64_t pagesInFile = journal.originalFileSize / pageSize;
    for (const auto& [page, image] : change) {
        if (page >= pagesInFile) continue;  // a new page: rolling back truncates it away
        journal.pages.emplace(page, journaledPage(database, pageSize, page, image));
    }
    return journal;
}

std::optional<std::string> differenceFrom(const Journal& journal, const File& database) {
    const std::uint64_t size = database.size();
    // An interrupted commit may have stopped anywhere while the file grew, so sizes in between are
    // accepted. Checking this first also keeps the reads below inside the file, since journalFor
    // takes only pages within the original size.
    if (size < journal.originalFileSize || size > journal.committedFileSize) {
        return "the file is " + std::to_string(size) + " bytes long, the change left it between " +
               std::to_string(journal.originalFileSize) + " and " +
               std::to_string(journal.committedFileSize);
    }
    // A journaled header page may already be rewritten, which this checksum would refuse; the loop
    // below checks it by sector instead.
    if (!journal.pages.contains(0)) {
        const std::vector<std::uint8_t> header = readPage(database, 0, journal.pageSize);
        if (checksum(header.data(), header.size(), 0) != journal.headerChecksum) {
            return std::string("its header page differs");
        }
    }
    for (const auto& [page, journaled] : journal.pages) {
        if (!oldOrNew(page, readPage(database, page, journal.pageSize), journaled)) {
            return "page " + std::to_string(page) +
                   " holds neither what the change found nor what it wrote";
        }
    }
    return std::nullopt;
}

}  // namespace jet
