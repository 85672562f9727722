#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace jet::testing {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shoupin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // A copy of a test data file in this directory.
    std::string copyOf(const std::string& source) const {
        const std::filesystem::path target = path_ / std::filesystem::path(source).filename();
        std::filesystem::copy_file(source, target);
        std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return target.string();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace jet::testing
