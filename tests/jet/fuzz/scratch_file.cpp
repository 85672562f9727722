#include "scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

const std::string& scratchPath() {
    static const std::string path = [] {
        // In memory where the machine has it: the write fuzzer syncs every commit.
        std::string name = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        name += "/shoupin_jet_fuzz_XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) std::abort();
        ::close(fd);
        return name;
    }();
    return path;
}

}  // namespace

const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchPath();
    std::remove((path + "-journal").c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path;
}

}  // namespace fuzz
