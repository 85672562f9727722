#pragma once

#include <chrono>
#include <memory>

#include "io/page_committer.h"
#include "io/write_access.h"

namespace jet {

// What a pager needs to write: the locked file, its committer and the group commit's clock.
struct PagerWriting {
    PagerWriting(WriteAccess access, std::uint32_t pageSize, std::chrono::milliseconds interval)
        : access(std::move(access)),
          committer(Storage::system(), *this->access.file, pageSize),
          commitInterval(interval) {}

    WriteAccess access;
    PageCommitter committer;
    std::chrono::milliseconds commitInterval;
    std::chrono::steady_clock::time_point groupStart;
};

}  // namespace jet
