#pragma once

#include <string>

#include "io/storage.h"

namespace jet::testing {

// Storage over the real file system that fails the n-th operation changing anything on disk
// (write, truncate, sync, remove, directory sync), as a full disk or a dying device would.
// When `crashes`, every later operation fails too, as if the process had died there. Syncs
// are counted but not done: no test loses power, and thousands of them would make a test slow.
class FaultStorage final : public Storage {
  public:
    FaultStorage(int failAt, bool crashes) : failAt_(failAt), crashes_(crashes) {}

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    bool exists(const std::string& path) override;
    void remove(const std::string& path) override;
    void syncDirectoryOf(const std::string& path) override;

    // Called before each changing operation; throws when this one is to fail.
    void step(const std::string& what);
    bool failed() const { return failed_; }
    // The changing operations asked for so far, the failed ones included.
    int operations() const { return count_; }

  private:
    int failAt_;
    bool crashes_;
    int count_ = 0;
    bool failed_ = false;
};

}  // namespace jet::testing
