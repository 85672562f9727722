#pragma once

#include <chrono>
#include <map>
#include <memory>

#include "io/file_lock.h"
#include "io/page_committer.h"
#include "io/pager.h"

namespace jet {

// What a pager needs to write: the file's lock, its committer and the group commit's clock.
struct PagerWriting {
    PagerWriting(Storage& storage, File& file, std::uint32_t pageSize,
                 std::chrono::milliseconds interval)
        : committer(storage, file, pageSize), commitInterval(interval) {}

    std::unique_ptr<WriteLock> lock;  // from the first write to the final commit
    PageCommitter committer;
    std::chrono::milliseconds commitInterval;
    std::chrono::steady_clock::time_point groupStart;
    unsigned changesSinceClockRead = 0;
    // A checksum of what the file held of each staged page when it was read (as on disk), for
    // the commit to tell whether another program changed it meanwhile; not the image itself,
    // which would double what a group holds.
    std::map<std::uint32_t, std::uint32_t> bases;
};

}  // namespace jet
