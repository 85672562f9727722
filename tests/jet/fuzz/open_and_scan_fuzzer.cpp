// libFuzzer target: opens the input as an Access file and reads every row of every table.
// Engine errors are the expected outcome for most inputs; crashes, hangs, sanitizer reports
// and any other exception are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jet/database.h"

namespace {

// The engine reads files by path, so every input goes through one scratch file.
const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/shoupin_jet_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    for (const int codePage : {0, 936}) {
        try {
            jet::OpenOptions options;
            if (codePage != 0) options.codePage = codePage;
            const auto database = jet::Database::open(scratchPath(), options);
            for (const std::string& name : database->tableNames()) {
                jet::Table& table = database->table(name);
                table.indexes();
                table.scan([](jet::RowId, std::vector<jet::Value>&) {});
                for (const jet::RowId row : table.rowIds()) table.readRow(row);
            }
        } catch (const jet::Error&) {
        }
        // Only Jet 3 text depends on the code page.
        if (size < 0x15 || data[0x14] != 0) break;
    }
    return 0;
}
