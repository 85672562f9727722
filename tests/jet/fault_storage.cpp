/*
 * Passes storage calls through to the system's storage, but has each changing operation call step
 * first, which counts it and may throw in its place. Files opened here are wrapped so that their
 * writes, truncations and syncs share the storage's one counter.
 */
#include "fault_storage.h"

#include <filesystem>

#include "jet/database.h"

namespace jet::testing {
namespace {

// Owns the real file but only refers to the storage, which must therefore outlive every file it
// opened.
class FaultFile final : public File {
  public:
    FaultFile(std::unique_ptr<File> inner, FaultStorage& storage)
        : inner_(std::move(inner)), storage_(storage) {}

    const std::string& path() const override { return inner_->path(); }
    std::uint64_t size() const override { return inner_->size(); }
    void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        inner_->readAt(offset, out);
    }
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        // Stepping comes first, so a failed write leaves the real file untouched instead of partly
        // written.
        storage_.step(path() + ": write failed: No space left on device");
        inner_->writeAt(offset, bytes);
    }
    void truncate(std::uint64_t size) override {
        storage_.step(path() + ": cannot truncate: Input/output error");
        inner_->truncate(size);
    }
    void sync() override { storage_.step(path() + ": cannot sync to disk: Input/output error"); }
    int descriptor() const override { return inner_->descriptor(); }

  private:
    std::unique_ptr<File> inner_;
    FaultStorage& storage_;
};

}  // namespace

std::unique_ptr<File> FaultStorage::open(const std::string& path, OpenMode mode) {
    // Only creating a file counts as a change. The step precedes the opening, so a failure leaves
    // no new file behind.
    if (mode == OpenMode::CreateNew) step(path + ": cannot open for writing: Disk quota exceeded");
    return std::make_unique<FaultFile>(Storage::system().open(path, mode), *this);
}

bool FaultStorage::exists(const std::string& path) {
    return Storage::system().exists(path);
}

void FaultStorage::remove(const std::string& path) {
    step(path + ": cannot remove: Input/output error");
    std::filesystem::remove(path);
}

void FaultStorage::syncDirectoryOf(const std::string& path) {
    step(path + ": cannot sync the directory: Input/output error");
}

void FaultStorage::step(const std::string& what) {
    // The count starts at 0 and rises on every call: with failAt_ 2, two operations succeed and
    // the third throws. Later ones succeed again unless crashes_ is set. A negative failAt_
    // matches no count, so such a run just counts.
    if (count_++ == failAt_ || (failed_ && crashes_)) {
        failed_ = true;
        throw Error(what);
    }
}

}  // namespace jet::testing
