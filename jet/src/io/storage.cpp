/*
 * Implements File and Storage over POSIX calls. Storage::system() hands out one shared object,
 * whose open() wraps a descriptor in a File that closes it on destruction. Reads and writes carry
 * their own offsets, so they do not depend on the descriptor's file position. Stamps are built the
 * same way from an open descriptor or from a path, so comparing the two shows whether the path
 * still names the open file.
 */
#include "io/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "jet/database.h"

namespace jet {
namespace {

// Reads errno when it runs, so call it right after the failed system call, before anything else
// can overwrite errno.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw Error(path + ": " + what + ": " + std::strerror(errno));
}

class PosixFile final : public File {
  public:
    PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same number twice.
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    const std::string& path() const override { return path_; }

    std::uint64_t size() const override {
        // This moves the descriptor's file position, which pread and pwrite ignore.
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) fail(path_, "cannot tell the file's size");
        return static_cast<std::uint64_t>(end);
    }

    // pread may return less than asked: if 4096 bytes are wanted and 1000 arrive, the next round
    // asks for 3096 at offset + 1000. An empty `out` makes no call.
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(path_, "read failed");
            if (n == 0) throw Error(path_ + ": the file ends early (truncated?)");
            done += static_cast<std::size_t>(n);
        }
    }

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
            // An interrupted call wrote nothing, so `done` stands and the same range is tried
            // again. If a later round fails, what earlier rounds wrote stays in the file.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(path_, "write failed");
            done += static_cast<std::size_t>(n);
        }
    }

    void truncate(std::uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(path_, "cannot truncate");
    }

    void sync() override {
        if (::fsync(fd_) != 0) fail(path_, "cannot sync to disk");
    }

    int descriptor() const override { return fd_; }

  private:
    std::string path_;
    int fd_;
};

void syncDirectory(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, which means the current directory.
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(dir, "cannot open the directory");
    const int rc = ::fsync(fd);
    // close() may change errno, so the value from fsync is kept for the message.
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (rc != 0) fail(dir, "cannot sync the directory");
}

class SystemStorage final : public Storage {
  public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        int flags = O_CLOEXEC;
        switch (mode) {
            case OpenMode::Read:
                flags |= O_RDONLY;
                break;
            case OpenMode::ReadWrite:
                flags |= O_RDWR;
                break;
            case OpenMode::CreateNew:
                flags |= O_RDWR | O_CREAT | O_TRUNC;
                break;
        }
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) {
            fail(path, mode == OpenMode::Read ? "cannot open the file" : "cannot open for writing");
        }
        // From here the PosixFile owns `fd`, so the throws below close it.
        auto file = std::make_unique<PosixFile>(path, fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0) fail(path, "cannot read the file");
        // Opening a directory read-only succeeds, so it has to be turned away here.
        if (!S_ISREG(info.st_mode)) throw Error(path + ": not a regular file");
        return file;
    }

    bool exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

    void remove(const std::string& path) override {
        // A file that is already gone counts as removed. The directory is synced even then, which
        // makes an earlier removal durable too.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, "cannot remove");
        syncDirectory(path);
    }

    void syncDirectoryOf(const std::string& path) override { syncDirectory(path); }
};

FileStamp stampFrom(const struct stat& info) {
    const auto nanoseconds = [](const timespec& time) {
        // 2 s and 5 ns become 2'000'000'005, so two times compare as single integers.
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

}  // namespace

FileStamp stampOf(const File& file) {
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0) fail(file.path(), "cannot read the file");
    return stampFrom(info);
}

// Any failure of stat gives nullopt, for instance a directory that may not be searched, not just a
// missing name.
std::optional<FileStamp> stampOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return stampFrom(info);
}

Storage& Storage::system() {
    static SystemStorage storage;
    return storage;
}

}  // namespace jet
