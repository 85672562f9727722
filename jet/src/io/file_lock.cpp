#include "io/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/database.h"

namespace jet {

FileLock::FileLock(const File& file, std::chrono::milliseconds patience)
    : descriptor_(file.descriptor()) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            throw Error(file.path() + ": cannot lock the file: " + std::strerror(errno));
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            throw Error(file.path() +
                        ": another program is writing to this file; try again once it has "
                        "finished");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileLock::~FileLock() {
    ::flock(descriptor_, LOCK_UN);
}

}  // namespace jet
