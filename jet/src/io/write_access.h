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
    bool rolledBack = false;  // an interrupted change was rolled back
};

// Opens `path` for writing and takes its lock (waiting up to `patience` for another writer),
// then rolls back whatever an interrupted commit left. Error when the file is read-only.
WriteAccess openForWriting(Storage& storage, const std::string& path,
                           std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

// For a file opened only to read: an interrupted commit is rolled back as a writer would, under
// the write lock, since the pages would read half old, half new; true if one was. Error when
// this process cannot do so.
bool rollBackLeftoverJournal(Storage& storage, const std::string& path);

}  // namespace jet
