/*
 * Checks which file locks exclude each other, how long a caller waits and what it is told on
 * giving up. Contention between processes comes from a forked child that takes a lock, reports it
 * through a pipe and keeps it for a set time, while the parent asks for a second lock with more or
 * less patience than that. The other tests open one file several times in a single process, where
 * locks taken through separate opens are expected to conflict as well.
 */
#include "io/file_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "jet/database.h"
#include "temp_dir.h"

namespace jet {
namespace {

using namespace std::chrono_literals;

// A child process holds a lock (made by `take` on its own open file), tells the parent, holds
// it for `hold`, then exits.
pid_t holdInChild(const std::string& path,
                  const std::function<std::shared_ptr<void>(const File&)>& take,
                  std::chrono::milliseconds hold) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        const auto file = Storage::system().open(path, OpenMode::ReadWrite);
        const std::shared_ptr<void> lock = take(*file);
        char byte = 1;
        // The byte is sent only after `take` returns, so the parent's read cannot finish before
        // the lock is held.
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        // Leaving through _exit runs no destructors or exit handlers, so none of the test state
        // copied by fork is torn down here; the lock ends with the process.
        std::this_thread::sleep_for(hold);
        ::_exit(0);
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("child did not lock");
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

void waitFor(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::shared_ptr<void> writer(const File& file) {
    return std::make_shared<WriteLock>(file, [] {});
}
std::shared_ptr<void> reader(const File& file) {
    return std::make_shared<ReadLock>(file);
}
std::shared_ptr<void> committer(const File& file) {
    return std::make_shared<CommitLock>(file);
}

class FileLockTest : public ::testing::Test {
  protected:
    // The body runs after the members are initialised, so path is usable here; dir must stay
    // declared before path, which is built from it.
    FileLockTest() { std::ofstream(path) << "x"; }
    std::unique_ptr<File> open() const { return Storage::system().open(path, OpenMode::ReadWrite); }

    testing::TempDir dir;
    const std::string path = dir.file("db");
};

// Who holds what in another process, and what this one then asks for.
struct Contention {
    const char* name;
    std::shared_ptr<void> (*held)(const File&);
    std::shared_ptr<void> (*asked)(const File&, std::chrono::milliseconds patience);
    const char* refusal;  // what the one asking is told when it gives up
};

const Contention kContentions[] = {
    {"writer after writer", writer,
     [](const File& f, std::chrono::milliseconds p) -> std::shared_ptr<void> {
         return std::make_shared<WriteLock>(
             f, [] {}, p);
     },
     kLockedByWriter},
    {"reader during a commit", committer,
     [](const File& f, std::chrono::milliseconds p) -> std::shared_ptr<void> {
         return std::make_shared<ReadLock>(f, p);
     },
     "another program has been saving changes to this file for too long; try again once it has "
     "finished"},
    {"commit during a read", reader,
     [](const File& f, std::chrono::milliseconds p) -> std::shared_ptr<void> {
         return std::make_shared<CommitLock>(f, p);
     },
     "another program keeps reading this file, so the changes cannot be saved now; try again "
     "once it has finished"},
};

TEST_F(FileLockTest, WhoComesSecondWaitsForTheFirstOrGivesUpWithAClearError) {
    for (const Contention& c : kContentions) {
        SCOPED_TRACE(c.name);
        // The child holds for 300 ms against 10000 ms of patience, so the request must wait and
        // then succeed. Its temporary lock is released at the end of that statement, before the
        // file it refers to, which leaves the way clear for the second child.
        pid_t child = holdInChild(path, c.held, 300ms);
        EXPECT_NO_THROW(c.asked(*open(), 10000ms));
        waitFor(child);

        // Now the hold of 2000 ms outlasts the patience of 50 ms, so the request must fail while
        // the child still has the lock.
        child = holdInChild(path, c.held, 2000ms);
        try {
            c.asked(*open(), 50ms);
            ADD_FAILURE() << "took a lock another process holds";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        waitFor(child);
    }
}

TEST_F(FileLockTest, ReadersShareTheFileWithEachOtherAndWithAWriterBetweenCommits) {
    const auto first = open();
    const auto second = open();
    const auto third = open();
    const WriteLock writing(*first, [] {});
    const ReadLock one(*second, 0ms);
    EXPECT_NO_THROW(ReadLock(*third, 0ms));
}

TEST_F(FileLockTest, ACommitWaitingForReadersKeepsNewOnesOut) {
    const auto reading = open();
    const auto committing = open();
    const auto late = open();
    auto readerLock = std::make_unique<ReadLock>(*reading);
    auto commit = std::async(std::launch::async, [&] { CommitLock lock(*committing, 10000ms); });
    // A shared request conflicts only with an exclusive holder, so this loop ends once the commit
    // has claimed the pending byte. Without it the late reader could arrive before the commit and
    // get in.
    while (!lockedElsewhere(*late, LockByte::Pending, LockMode::Shared)) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_THROW(ReadLock(*late, 20ms), Error);
    readerLock.reset();
    // get also waits for the thread's lambda to return, which releases its CommitLock, so the last
    // reader needs no patience.
    EXPECT_NO_THROW(commit.get());
    EXPECT_NO_THROW(ReadLock(*late, 0ms));
}

TEST_F(FileLockTest, TheWriteLockIsTakenWithReadersOutAndSurvivesAnotherDescriptorClosing) {
    const auto writing = open();
    const auto other = open();
    bool readerKeptOut = false;
    // The callback runs inside the constructor, so readerKeptOut is already settled when the lock
    // object exists.
    const WriteLock lock(*writing, [&] {
        try {
            ReadLock(*other, 0ms);
        } catch (const Error&) {
            readerKeptOut = true;
        }
    });
    EXPECT_TRUE(readerKeptOut);
    // Closing any descriptor of a file drops all of a process's classic POSIX record locks on it;
    // the writer lock must outlive such a close.
    open().reset();
    EXPECT_TRUE(lockedElsewhere(*other, LockByte::Writer, LockMode::Exclusive));
}

}  // namespace
}  // namespace jet
