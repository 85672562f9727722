#include "io/pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "io/pager_writing.h"
#include "io/rc4.h"

namespace jet {
namespace {

void readExactly(int fd, std::uint8_t* buffer, std::size_t length, off_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, buffer + done, length - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error(std::string("cannot read the file: ") + std::strerror(errno));
        if (got == 0) throw Error("the file ends early (truncated?)");
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace

Pager::Pager(std::string path, std::size_t pageSize) : path_(std::move(path)), pageSize_(pageSize) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(std::string("cannot open the file: ") + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw Error(std::string("cannot read the file: ") + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw Error("not a regular file");
    }
    pageCount_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size) / pageSize_, 0xFFFFFF));
}

Pager::~Pager() {
    if (writing_) commitBeforeClosing();
    if (fd_ >= 0) ::close(fd_);
}

PageImage Pager::readStart(std::size_t length) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throw Error("cannot read the file");
    PageImage bytes(std::min<std::size_t>(length, static_cast<std::size_t>(info.st_size)));
    readExactly(fd_, bytes.data(), bytes.size(), 0);
    return bytes;
}

PageImage Pager::readFromFile(std::uint32_t page) {
    if (pageCount_ == 0) throw Error("the file is shorter than one page (truncated?)");
    if (page >= pageCount_) {
        throw Error("page " + std::to_string(page) + " lies beyond the end of the file (" +
                    std::to_string(pageCount_) + " pages; truncated?)");
    }
    PageImage image(pageSize_);
    readExactly(fd_, image.data(), pageSize_, static_cast<off_t>(page) * pageSize_);
    if (databaseKey_ != 0 && page != 0) {
        const std::uint32_t key = databaseKey_ ^ page;
        const std::array<std::uint8_t, 4> keyBytes = {
            static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 24)};
        rc4Apply(keyBytes, image);
    }
    return image;
}

PageRef Pager::read(std::uint32_t page) {
    if (const auto staged = overlay_.find(page); staged != overlay_.end()) return staged->second;
    if (const auto hit = cache_.find(page); hit != cache_.end()) {
        recent_.splice(recent_.begin(), recent_, hit->second.position);
        return hit->second.image;
    }
    auto image = std::make_shared<const PageImage>(readFromFile(page));
    if (cache_.size() >= kCachedPages) {
        cache_.erase(recent_.back());
        recent_.pop_back();
    }
    recent_.push_front(page);
    cache_.emplace(page, CacheEntry{image, recent_.begin()});
    return image;
}

}  // namespace jet
