#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace jet {

// One open file. Short reads and writes and every system error become jet::Error naming the
// file. Virtual so that tests can put a device in its place that fails on purpose.
class File {
  public:
    virtual ~File() = default;
    virtual const std::string& path() const = 0;
    virtual std::uint64_t size() const = 0;
    virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
    virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual void truncate(std::uint64_t size) = 0;
    // Returns once everything written so far is on the disk.
    virtual void sync() = 0;
    // The descriptor, for locking.
    virtual int descriptor() const = 0;
};

enum class OpenMode { Read, ReadWrite, CreateNew };

// What tells one state of a file from another without reading it: which file it is, its size
// and when it was last written.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds
    bool sameFileAs(const FileStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file, and of the file a path names now (nothing when it names none).
FileStamp stampOf(const File& file);
std::optional<FileStamp> stampOfPath(const std::string& path);

// The file system as the pager sees it.
class Storage {
  public:
    virtual ~Storage() = default;
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
    virtual bool exists(const std::string& path) = 0;
    // Removes the file and syncs its directory, so that the removal itself is durable.
    virtual void remove(const std::string& path) = 0;
    // Syncs the directory holding the file, so that a newly created file survives a crash.
    virtual void syncDirectoryOf(const std::string& path) = 0;

    // The real file system.
    static Storage& system();
};

}  // namespace jet
