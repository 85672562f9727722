#include "scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

namespace {

// A plain array, so that the name outlives the exit handler that removes the file.
char scratchName[64];

// A run that ends normally removes its scratch file; a finding leaves it as its input made it.
void removeScratchFile() {
    std::remove(scratchName);
    std::remove((std::string(scratchName) + "-journal").c_str());
}

const std::string& scratchPath() {
    static const std::string path = [] {
        // In memory where the machine has it: the write fuzzer syncs every commit.
        const char* folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::snprintf(scratchName, sizeof scratchName, "%s/shoupin_jet_fuzz_XXXXXX", folder);
        const int fd = ::mkstemp(scratchName);
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit(removeScratchFile);
        return std::string(scratchName);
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
