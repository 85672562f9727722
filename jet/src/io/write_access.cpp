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
    return header[0x14] == 0 ? 2048 : 4096;
}

}  // namespace

WriteAccess openForWriting(Storage& storage, const std::string& path,
                           std::chrono::milliseconds patience) {
    WriteAccess access;
    access.file = storage.open(path, OpenMode::ReadWrite);
    access.lock = std::make_unique<FileLock>(*access.file, patience);
    access.rolledBack = PageCommitter(storage, *access.file, pageSizeOf(*access.file)).recover();
    return access;
}

bool rollBackLeftoverJournal(Storage& storage, const std::string& path) {
    if (!storage.exists(journalPathFor(path))) return false;
    try {
        return openForWriting(storage, path, std::chrono::milliseconds(200)).rolledBack;
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + " (" + journalPathFor(path) +
                    " holds an interrupted change that must be rolled back first)");
    }
}

}  // namespace jet
