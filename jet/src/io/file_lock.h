#pragma once

#include <chrono>

#include "io/storage.h"

namespace jet {

// Holds an exclusive lock on an open file for as long as it lives, so that two writers never
// interleave. A second writer waits up to `patience` for the first, then gets a clear Error.
class FileLock {
  public:
    explicit FileLock(const File& file,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(2000));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int descriptor_;
};

}  // namespace jet
