#pragma once

#include <chrono>
#include <memory>

#include "io/file_lock.h"
#include "io/page_committer.h"

namespace jet {

// What a pager needs to write: the file's lock, its committer and the group commit's clock.
struct PagerWriting {
    PagerWriting(Storage& storage, File& file, std::unique_ptr<FileLock> lock,
                 std::uint32_t pageSize, std::chrono::milliseconds interval)
        : lock(std::move(lock)), committer(storage, file, pageSize), commitInterval(interval) {}

    std::unique_ptr<FileLock> lock;
    PageCommitter committer;
    std::chrono::milliseconds commitInterval;
    std::chrono::steady_clock::time_point groupStart;
};

}  // namespace jet
