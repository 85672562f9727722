/*
 * Writes the rollback journal and reads it back. A fixed header promises a count of entries; each
 * entry then holds a page number, a checksum, the sector checksums of the new bytes and the
 * original page. JournalWriter gathers entries in a buffer that addOriginal fills and flush
 * appends to the file, and finish must come last, since it writes the remainder and syncs.
 * readJournal checks the same layout from front to back and yields a journal when every part
 * agrees.
 */
#include "io/journal.h"

#include <array>
#include <cstring>

#include "io/checksum.h"
#include "jet/database.h"

namespace jet {
namespace {

constexpr std::array<char, 16> kMagic = {'S', 'h', 'o', 'u', 'p', 'i', 'n', ' ',
                                         'j', 'o', 'u', 'r', 'n', 'a', 'l', '\n'};
// Raise this whenever the layout or the checksums change, because readJournal refuses other
// numbers instead of misreading them.
constexpr std::uint32_t kVersion = 3;  // 3: CRC-32 checksums
// Magic, version, page size, count, size before and after, header page checksum, checksum.
constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kEntryHeaderSize = 8;  // page number, checksum
// Rounds up, so a partial last sector counts: 4096 bytes give 8 sectors, 4097 would give 9.
std::size_t sectorsOf(std::uint32_t pageSize) {
    return (pageSize + kJournalSectorSize - 1) / kJournalSectorSize;
}

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}
// For 4096-byte pages this is 8 + 4 * 8 + 4096 = 4136 bytes.
std::size_t entrySizeFor(std::uint32_t pageSize) {
    return kEntryHeaderSize + 4 * sectorsOf(pageSize) + pageSize;
}
// Entries written at once.
constexpr std::size_t kEntriesAPiece = 256;

std::uint64_t get64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

// The count goes into the header before any entry exists, so beginEntry and finish hold the caller
// to exactly that number.
JournalWriter::JournalWriter(Storage& storage, const std::string& path, const Journal& journal,
                             std::uint32_t count)
    : storage_(storage),
      path_(path),
      file_(storage.open(path, OpenMode::CreateNew)),
      pageSize_(journal.pageSize),
      count_(count),
      offset_(kHeaderSize) {
    std::vector<std::uint8_t> header(kHeaderSize);
    std::memcpy(header.data(), kMagic.data(), kMagic.size());
    put32(&header[16], kVersion);
    put32(&header[20], journal.pageSize);
    put32(&header[24], count);
    put64(&header[28], journal.originalFileSize);
    put64(&header[36], journal.committedFileSize);
    put32(&header[44], journal.headerChecksum);
    // Covers the 48 bytes before it, so it must be computed after the other fields are put.
    put32(&header[48], checksum(header.data(), 48, 0));
    file_->writeAt(0, header);
    piece_.reserve(entrySizeFor(pageSize_) * kEntriesAPiece);
}

std::uint32_t JournalWriter::addOriginal(std::uint32_t page,
                                         const std::vector<std::uint32_t>& newSectors,
                                         std::span<const std::uint8_t> original) {
    // Checked before beginEntry, so that a refused page leaves no half-made entry in the buffer.
    if (original.size() != pageSize_) {
        throw Error(path_ + ": page " + std::to_string(page) + " has the wrong size");
    }
    std::uint8_t* entry = beginEntry(page, newSectors);
    std::memcpy(entry, original.data(), original.size());
    const std::uint32_t crc = plainCrc(original.data(), original.size());
    endEntry(crc);
    return crc;
}

std::uint8_t* JournalWriter::beginEntry(std::uint32_t page,
                                        const std::vector<std::uint32_t>& newSectors) {
    const std::size_t sectors = sectorsOf(pageSize_);
    if (newSectors.size() != sectors) {
        throw Error(path_ + ": page " + std::to_string(page) + " has the wrong size");
    }
    // Thrown before the buffer grows, keeping the entries within the header's count.
    if (added_ == count_) throw Error(path_ + ": more pages than the journal's count");
    const std::size_t at = piece_.size();
    piece_.resize(at + entrySizeFor(pageSize_));
    put32(&piece_[at], page);
    std::uint8_t* body = &piece_[at + kEntryHeaderSize];
    for (std::size_t s = 0; s < sectors; ++s) put32(body + 4 * s, newSectors[s]);
    entryAt_ = at;
    // The pointer leads into `piece_`, so the original must be copied there before the next entry
    // is begun or the buffer flushed.
    return body + 4 * sectors;
}

void JournalWriter::endEntry(std::uint32_t originalCrc) {
    const std::uint32_t page = get32(&piece_[entryAt_]);
    const std::uint8_t* body = &piece_[entryAt_ + kEntryHeaderSize];
    // Joining the CRCs gives what readJournal computes over sector checksums and page together,
    // without reading the page again. The page number is the seed, so an entry whose number
    // changed fails its check too.
    put32(&piece_[entryAt_ + 4],
          checksumJoined(body, 4 * sectorsOf(pageSize_), page, originalCrc, pageSize_));
    ++added_;
    // Equality suffices because the buffer grows by whole entries; flushing here also keeps it
    // within the reserved capacity.
    if (piece_.size() == entrySizeFor(pageSize_) * kEntriesAPiece) flush();
}

void JournalWriter::flush() {
    if (piece_.empty()) return;
    file_->writeAt(offset_, piece_);
    offset_ += piece_.size();
    piece_.clear();
}

void JournalWriter::finish() {
    if (added_ != count_) throw Error(path_ + ": fewer pages than the journal's count");
    flush();
    // The contents are synced first, then the directory, so that the file's name also survives a
    // crash.
    file_->sync();
    storage_.syncDirectoryOf(path_);
}

void writeJournal(Storage& storage, const std::string& path, const Journal& journal) {
    JournalWriter writer(storage, path, journal, static_cast<std::uint32_t>(journal.pages.size()));
    for (const auto& [page, entry] : journal.pages) {
        writer.addOriginal(page, entry.newSectors, entry.original);
    }
    writer.finish();
}

std::optional<Journal> readJournal(Storage& storage, const std::string& path) {
    if (!storage.exists(path)) return std::nullopt;
    const std::unique_ptr<File> file = storage.open(path, OpenMode::Read);
    const std::uint64_t size = file->size();
    if (size < kHeaderSize) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    file->readAt(0, bytes);
    if (std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    // Tested before the header checksum, so a journal of another version raises an error instead
    // of passing for an incomplete one.
    if (get32(&bytes[16]) != kVersion) {
        throw Error(path + ": journal written by another version of this program; refusing to " +
                    "touch the file");
    }
    if (get32(&bytes[48]) != checksum(bytes.data(), 48, 0)) return std::nullopt;
    Journal journal;
    journal.pageSize = get32(&bytes[20]);
    journal.originalFileSize = get64(&bytes[28]);
    journal.committedFileSize = get64(&bytes[36]);
    journal.headerChecksum = get32(&bytes[44]);
    const std::uint32_t count = get32(&bytes[24]);
    const std::size_t sectors = sectorsOf(journal.pageSize);
    const std::size_t entrySize = kEntryHeaderSize + 4 * sectors + journal.pageSize;
    // Makes sure the entries fit in the bytes read before the loop walks them; bytes after the
    // last entry are ignored.
    if (journal.pageSize == 0 || size < kHeaderSize + entrySize * count) return std::nullopt;
    const std::uint8_t* entry = bytes.data() + kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i, entry += entrySize) {
        const std::uint32_t page = get32(entry);
        const std::uint8_t* body = entry + kEntryHeaderSize;
        // One bad entry rejects the whole journal, so a caller never gets part of the pages.
        if (get32(entry + 4) != checksum(body, entrySize - kEntryHeaderSize, page)) {
            return std::nullopt;
        }
        JournaledPage journaled;
        for (std::size_t s = 0; s < sectors; ++s)
            journaled.newSectors.push_back(get32(body + 4 * s));
        journaled.original.assign(body + 4 * sectors, body + 4 * sectors + journal.pageSize);
        // If a page number came twice, emplace would keep the first entry.
        journal.pages.emplace(page, std::move(journaled));
    }
    return journal;
}

}  // namespace jet
