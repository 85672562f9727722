/*
 * Finds the test data files, reads and writes whole files as bytes, and opens databases for the
 * tests.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet::test {

inline std::string dataFile(const std::string& name) {
    return std::string(SHOUPIN_TEST_DATA) + "/" + name;
}

// A file that can't be opened gives an empty vector rather than an error, because the stream
// iterator is then at its end from the start.
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A scratch copy under the test's temporary folder; tests never touch tests/data in place.
inline std::string writeScratch(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The name is fixed, so a second call with the same name overwrites the first file.
    const auto path = std::filesystem::temp_directory_path() / ("shoupin_jet_" + name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

inline std::unique_ptr<Database> openFile(const std::string& path, OpenOptions options = {}) {
    return Database::open(path, options);
}

}  // namespace jet::test
