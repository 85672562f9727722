/*
 * Finds a journal left by an interrupted commit and rolls it back under the write lock.
 * lockForWriting() hands WriteLock a callback that runs the committer's recovery and records its
 * result; rollBackLeftoverJournal() goes through the same path.
 */
#include "io/write_access.h"

#include <array>

#include "io/journal.h"
#include "io/page_committer.h"
#include "jet/database.h"

namespace jet {
namespace {

std::uint32_t pageSizeOf(const File& file) {
    std::array<std::uint8_t, 0x15> header{};
    if (file.size() < header.size()) throw Error(file.path() + ": not an Access database");
    file.readAt(0, header);
    // The header buffer is 0x15 bytes long so that offset 0x14 is its last byte.
    return header[0x14] == 0 ? 2048 : 4096;
}

}  // namespace

bool hotJournalBeside(Storage& storage, const File& file) {
    // The lock is probed only if a journal exists; a journal beside a held lock belongs to a
    // living writer.
    return storage.exists(journalPathFor(file.path())) &&
           !lockedElsewhere(file, LockByte::Writer, LockMode::Exclusive);
}

WriteAccess lockForWriting(Storage& storage, File& file, std::chrono::milliseconds patience) {
    WriteAccess access;
    access.lock = std::make_unique<WriteLock>(
        file, [&] { access.rolledBack = PageCommitter(storage, file, pageSizeOf(file)).recover(); },
        patience);
    return access;
}

bool rollBackLeftoverJournal(Storage& storage, const std::string& path) {
    try {
        const std::unique_ptr<File> file = storage.open(path, OpenMode::ReadWrite);
        // The WriteAccess is a temporary, so its lock is destroyed before `file` is.
        return lockForWriting(storage, *file, std::chrono::milliseconds(200)).rolledBack;
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + " (" + journalPathFor(path) +
                    " holds an interrupted change that must be rolled back first)");
    }
}

}  // namespace jet
