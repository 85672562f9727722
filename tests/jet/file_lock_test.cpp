#include "io/file_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "jet/database.h"
#include "temp_dir.h"

namespace jet {
namespace {

using namespace std::chrono_literals;

// A child process takes the lock, tells the parent, holds it for `hold`, then exits.
pid_t lockInChild(const std::string& path, std::chrono::milliseconds hold) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        const auto file = Storage::system().open(path, OpenMode::ReadWrite);
        FileLock lock(*file);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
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

TEST(FileLock, ASecondWriterWaitsForTheFirst) {
    testing::TempDir dir;
    const std::string path = dir.file("db");
    std::ofstream(path) << "x";
    const pid_t child = lockInChild(path, 300ms);
    const auto file = Storage::system().open(path, OpenMode::ReadWrite);
    EXPECT_NO_THROW(FileLock(*file, 5000ms));
    waitFor(child);
}

TEST(FileLock, ASecondWriterGivesUpWithAClearError) {
    testing::TempDir dir;
    const std::string path = dir.file("db");
    std::ofstream(path) << "x";
    const pid_t child = lockInChild(path, 1000ms);
    const auto file = Storage::system().open(path, OpenMode::ReadWrite);
    try {
        FileLock lock(*file, 100ms);
        ADD_FAILURE() << "locked a file another process holds";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  path +
                      ": another program is writing to this file; try again once it has "
                      "finished");
    }
    waitFor(child);
}

}  // namespace
}  // namespace jet
