// libFuzzer target: opens the input as an Access file and reads every row of every table.
// Engine errors are the expected outcome for most inputs; crashes, hangs, sanitizer reports
// and any other exception are findings.
#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"
#include "scratch_file.h"

namespace {

// The rows a scan handed over before it ended, and the failure that ended it.
struct Scanned {
    std::vector<std::vector<jet::Value>> rows;
    std::string failure;
    bool operator==(const Scanned&) const = default;
};

Scanned scanned(jet::Table& table) {
    Scanned result;
    try {
        table.scan(
            [&](jet::RowId, std::vector<jet::Value>& values) { result.rows.push_back(values); });
    } catch (const jet::Error& e) {
        result.failure = e.what();
    }
    return result;
}

Scanned scannedInLanes(jet::Table& table) {
    constexpr std::size_t kLanes = 2;
    Scanned result;
    std::vector<std::vector<std::vector<jet::Value>>> batches(kLanes);
    try {
        table.scanInLanes(kLanes, {.row =
                                       [&](std::size_t lane, std::vector<jet::Value>& values) {
                                           batches[lane].push_back(values);
                                       },
                                   .batchDone =
                                       [&](std::size_t lane) {
                                           for (auto& row : batches[lane])
                                               result.rows.push_back(std::move(row));
                                           batches[lane].clear();
                                       }});
    } catch (const jet::Error& e) {
        result.failure = e.what();
    }
    return result;
}

}  // namespace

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
                // A scan in lanes ends as a scan does, with the same rows before.
                const Scanned rows = scanned(table);
                if (scannedInLanes(table) != rows) __builtin_trap();
                if (!rows.failure.empty()) continue;
                for (const jet::RowId row : table.rowIds()) table.readRow(row);
            }
        } catch (const jet::Error&) {
        }
        // Only Jet 3 text depends on the code page.
        if (size < 0x15 || data[0x14] != 0) break;
    }
    return 0;
}
