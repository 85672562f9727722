#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "io/file_lock.h"
#include "io/storage.h"

namespace jet {

// A database file opened for writing: exclusively locked, a leftover journal rolled back.
struct WriteAccess {
    std::unique_ptr<File> file;
    std::unique_ptr<FileLock> lock;
};

// Opens `path` for writing and takes its lock (waiting up to `patience` for another writer),
// then rolls back whatever an interrupted commit left. Error when the file is read-only.
WriteAccess openForWriting(Storage& storage, const std::string& path,
                           std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

// For a file opened only to read: Error when an interrupted commit is waiting to be rolled
// back and this process cannot do so, since the pages would be half old, half new.
void requireNoLeftoverJournal(Storage& storage, const std::string& path);

}  // namespace jet
