#pragma once

#include <chrono>
#include <functional>

#include "io/storage.h"

namespace jet {

// How programs share one database file ("Share Deny None"): anyone may read it at any time,
// one writer at a time holds the write lock from its first write to its final commit, and a
// commit keeps readers out only while it writes pages, so that none reads a half-written
// change.
//
// The locks lie on bytes far past anything a Jet file holds (it ends before 2 GB), so that
// they never stand in the way of reading data on a system whose locks are mandatory. Each
// belongs to one open file, not to the process: closing another descriptor of the same file
// keeps it, and two open files of one process contend as two processes do.
enum class LockByte { Writer, Pending, Content };
enum class LockMode { Shared, Exclusive };

// The system's part, without waiting: true when taken.
bool tryLock(const File& file, LockByte byte, LockMode mode);
void unlock(const File& file, LockByte byte);
// Whether another open file holds `byte` in a way that taking it in `mode` would conflict with.
bool lockedElsewhere(const File& file, LockByte byte, LockMode mode);

// Default waits: for another writer to finish, and for a commit or a read in progress.
inline constexpr std::chrono::milliseconds kWriterPatience{2000};
inline constexpr std::chrono::milliseconds kCommitPatience{10000};

// A reader's moment: waits while a commit writes (or waits to write), then keeps commits out
// until it goes.
class ReadLock {
  public:
    explicit ReadLock(const File& file, std::chrono::milliseconds patience = kCommitPatience);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

  private:
    const File& file_;
};

// A commit's moment: new readers wait from the start, and the lock is taken once those
// reading have finished.
class CommitLock {
  public:
    explicit CommitLock(const File& file, std::chrono::milliseconds patience = kCommitPatience);
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

  private:
    const File& file_;
};

// The write lock. It is taken only while no reader reads, and `whileAlone` runs then, before
// readers come back: a journal beside the file is therefore a live writer's while someone holds
// this lock, and one whose writer died (to be rolled back) while nobody does.
class WriteLock {
  public:
    WriteLock(const File& file, const std::function<void()>& whileAlone,
              std::chrono::milliseconds patience = kWriterPatience);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    const File& file_;
};

// The message a second writer gets.
inline constexpr const char* kLockedByWriter =
    "the file is locked: another program is writing to it; try again once it has finished";

}  // namespace jet
