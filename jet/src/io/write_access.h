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

// Takes the write lock on `file`, opened for writing (waiting up to `patience` for another
// writer), rolling back what an interrupted commit left before any reader comes back.
std::unique_ptr<WriteLock> lockForWriting(Storage& storage, File& file,
                                          std::chrono::milliseconds patience = kWriterPatience);

// For a file opened only to read, beside a hot journal: rolls it back through the file opened
// for writing for the moment; an Error when this process cannot, since the pages would be half
// old, half new.
void requireNoLeftoverJournal(Storage& storage, const std::string& path);

}  // namespace jet
