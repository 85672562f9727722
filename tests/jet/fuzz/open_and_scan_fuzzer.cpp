// libFuzzer target: opens the input as an Access file and reads every row of every table.
// Engine errors are the expected outcome for most inputs; crashes, hangs, sanitizer reports
// and any other exception are findings.
#include <cstdint>
#include <string>

#include "jet/database.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratchFile(data, size);
    for (const int codePage : {0, 936}) {
        try {
            jet::OpenOptions options;
            if (codePage != 0) options.codePage = codePage;
            const auto database = jet::Database::open(path, options);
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
