#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "io/file_lock.h"
#include "io/storage.h"

namespace jet {

// Whether the journal beside `file` is one whose writer died in the middle of a commit: there is
// one and no program holds the write lock (file_lock.h). Its pages are half old, half new
// until it is rolled back.
bool hotJournalBeside(Storage& storage, const File& file);

struct WriteAccess {
    std::unique_ptr<WriteLock> lock;
    bool rolledBack = false;  // an interrupted change was rolled back
};

// Takes the write lock on `file`, opened for writing (waiting up to `patience` for another
// writer), rolling back what an interrupted commit left before any reader comes back.
WriteAccess lockForWriting(Storage& storage, File& file,
                           std::chrono::milliseconds patience = kWriterPatience);

// For a file opened only to read, beside a hot journal: rolls it back as a writer would,
// through the file opened for writing for the moment; true if it did. An Error when this
// process cannot, since the pages would read half old, half new.
bool rollBackLeftoverJournal(Storage& storage, const std::string& path);

}  // namespace jet
