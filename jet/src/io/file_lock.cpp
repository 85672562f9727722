/*
 * Implements the locks with fcntl's open file description locks on single bytes, polled until a
 * deadline because the calls used here do not wait. A reader takes Content shared after seeing
 * Pending free; a commit takes Pending, which stops new readers, then Content exclusively, which
 * waits for the present ones. A writer passes through a whole CommitLock to take Writer, then lets
 * readers back in and keeps Writer alone.
 */
#include "io/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/database.h"

namespace jet {
namespace {

// 2 GB, where the largest Jet file ends.
constexpr off_t kFirstLockByte = 0x80000000LL;

// The braces zero l_pid, which the F_OFD commands require. Writer, Pending and Content get bytes
// 0x80000000, 0x80000001 and 0x80000002.
struct flock byteRange(LockByte byte, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kFirstLockByte + static_cast<off_t>(byte);
    range.l_len = 1;
    return range;
}

[[noreturn]] void failToLock() {
    throw Error(std::string("cannot lock the file: ") + std::strerror(errno));
}

short typeOf(LockMode mode) {
    return mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
}

// Polls until `attempt` succeeds or `patience` is spent, sleeping a little longer each time.
bool waitFor(const std::function<bool()>& attempt, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    std::chrono::milliseconds pause{1};
    // Tries at least once, even with no patience. Pauses run 1, 2, 4, 8, 16, 16 ms, so the
    // deadline can be overrun by a pause and the last attempt.
    while (!attempt()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    return true;
}

}  // namespace

bool tryLock(const File& file, LockByte byte, LockMode mode) {
    struct flock range = byteRange(byte, typeOf(mode));
    while (::fcntl(file.descriptor(), F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        failToLock();
    }
    return true;
}

void unlock(const File& file, LockByte byte) {
    struct flock range = byteRange(byte, F_UNLCK);
    ::fcntl(file.descriptor(), F_OFD_SETLK, &range);
}

bool lockedElsewhere(const File& file, LockByte byte, LockMode mode) {
    struct flock range = byteRange(byte, typeOf(mode));
    while (::fcntl(file.descriptor(), F_OFD_GETLK, &range) != 0) {
        if (errno != EINTR) failToLock();
    }
    // The call rewrites `range`: to a conflicting lock, or to F_UNLCK when none stands in the way.
    return range.l_type != F_UNLCK;
}

ReadLock::ReadLock(const File& file, std::chrono::milliseconds patience) : file_(file) {
    // A commit waiting for readers holds Pending: new readers let it go first.
    const bool taken = waitFor(
        [&file] {
            // Pending is only looked at, so readers do not block one another. A commit that takes
            // it between the two calls still has to wait for this reader's Content.
            return !lockedElsewhere(file, LockByte::Pending, LockMode::Shared) &&
                   tryLock(file, LockByte::Content, LockMode::Shared);
        },
        patience);
    if (!taken) {
        throw Error(
            "another program has been saving changes to this file for too long; try again once "
            "it has finished");
    }
}

ReadLock::~ReadLock() {
    unlock(file_, LockByte::Content);
}

CommitLock::CommitLock(const File& file, std::chrono::milliseconds patience) : file_(file) {
    const auto takes = [&file](LockByte byte) {
        return [&file, byte] { return tryLock(file, byte, LockMode::Exclusive); };
    };
    if (!waitFor(takes(LockByte::Pending), patience)) {
        throw Error(kLockedByWriter);
    }
    if (!waitFor(takes(LockByte::Content), patience)) {
        // No destructor runs for a constructor that throws, so Pending must be freed here, or
        // readers would stay shut out while the file is open.
        unlock(file, LockByte::Pending);
        throw Error(
            "another program keeps reading this file, so the changes cannot be saved now; try "
            "again once it has finished");
    }
}

CommitLock::~CommitLock() {
    unlock(file_, LockByte::Content);
    unlock(file_, LockByte::Pending);
}

WriteLock::WriteLock(const File& file, const std::function<void()>& whileAlone,
                     std::chrono::milliseconds patience)
    : file_(file) {
    const bool taken = waitFor(
        [&] {
            // Asked first, so that a writer at work is not held up by one waiting for it.
            if (lockedElsewhere(file, LockByte::Writer, LockMode::Exclusive)) return false;
            // Waits by its own default patience, not by `patience`; if it gives up, its Error ends
            // the whole attempt. Leaving the lambda releases it, while Writer stays held.
            const CommitLock alone(file);
            if (!tryLock(file, LockByte::Writer, LockMode::Exclusive)) return false;
            try {
                whileAlone();
            } catch (...) {
                unlock(file, LockByte::Writer);
                throw;
            }
            return true;
        },
        patience);
    if (!taken) throw Error(kLockedByWriter);
}

WriteLock::~WriteLock() {
    unlock(file_, LockByte::Writer);
}

}  // namespace jet
