// libFuzzer target of the write path: opens the input for writing and does to every table what
// a fill does (each row's text destination set to the initials of a source column, the run
// stopping at the first refused row), then commits. A refusal is a jet::Error naming the file.
// From a file that check finds sound, whatever was written before a refusal must leave a sound
// file whose written values read back as written. A file check finds faulty may be refused or
// written, as the engine does not yet refuse every write into a damaged table; with
// SHOUPIN_FUZZ_STRICT set, the fill must add no fault to it either. Crashes, hangs, sanitizer
// reports, any other exception and a broken result are findings.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "encoding/codepage936.h"
#include "encoding/initials.h"
#include "jet/database.h"
#include "scratch_file.h"

namespace {

// Rows filled per column pair and in all: enough to take every kind of row through the writer,
// few enough that an input runs in well under a second under the sanitizers (the mutations,
// not the number of rows, find the faults).
constexpr std::size_t kRowsPerPair = 16;
constexpr std::size_t kRowsPerInput = 128;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fill fuzzer finding: %s\n", what.c_str());
    std::abort();
}

using Faults = std::set<std::string>;

// What check says of the file; nothing when the file does not open or check gives up.
std::optional<Faults> faultsOf(const std::string& path) {
    try {
        const auto database = jet::Database::open(path, {});
        const std::vector<std::string> faults = database->check();
        return Faults(faults.begin(), faults.end());
    } catch (const jet::Error&) {
        return std::nullopt;
    }
}

// The last value written to each table, row (page, slot) and column.
using Written = std::map<std::tuple<std::string, std::uint32_t, std::uint8_t, int>, jet::Value>;

// The destination text as the batch run cuts it: to the column's size in code-page-936 bytes
// for a Jet 3 file read as 936, else to its size in characters.
std::u16string fitted(std::u16string text, const jet::Column& column,
                      const jet::Database& database) {
    const auto size = static_cast<std::size_t>(column.size);
    if (database.format() == jet::Format::Jet3 && database.codePage() == 936) {
        while (encoding::utf16ToCp936(text).size() > size) text.pop_back();
        return text;
    }
    const std::size_t characters = database.format() == jet::Format::Jet3 ? size : size / 2;
    if (text.size() > characters) text.resize(characters);
    return text;
}

// (source, destination) pairs: each writable text column filled from the text or memo column
// before it, the first from the last; the last destination comes first, so that every source
// but the last is read before it is overwritten (a table's usual name and code columns give the
// usual fill). A single text column is its own source.
std::vector<std::pair<int, int>> fillPairs(const jet::Table& table) {
    std::vector<int> texts;
    const std::vector<jet::Column>& columns = table.columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type == jet::ColumnType::Text || columns[i].type == jet::ColumnType::Memo)
            texts.push_back(static_cast<int>(i));
    }
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = texts.size(); i-- > 0;) {
        const jet::Column& destination = columns[static_cast<std::size_t>(texts[i])];
        if (destination.type != jet::ColumnType::Text || destination.autonumber) continue;
        pairs.emplace_back(texts[(i + texts.size() - 1) % texts.size()], texts[i]);
    }
    return pairs;
}

// Fills every pair of every table until the first refusal, then commits. Returns what was
// written when the commit succeeded, nothing when the engine refused the commit.
std::optional<Written> fill(const std::string& path) {
    jet::OpenOptions options;
    options.writable = true;
    // One commit at the end, as the fuzzer's runs must not depend on the clock.
    options.commitInterval = std::chrono::hours(1);
    Written written;
    std::unique_ptr<jet::Database> database;
    try {
        database = jet::Database::open(path, options);
        for (const std::string& name : database->tableNames()) {
            jet::Table& table = database->table(name);
            for (const auto& [source, destination] : fillPairs(table)) {
                const jet::Column& column = table.columns()[static_cast<std::size_t>(destination)];
                const std::vector<jet::RowId> rows = table.rowIds();
                for (std::size_t i = 0; i < std::min(rows.size(), kRowsPerPair); ++i) {
                    if (written.size() == kRowsPerInput) break;
                    const jet::RowId row = rows[i];
                    const jet::Value value = table.readRow(row)[static_cast<std::size_t>(source)];
                    jet::ColumnChange change{destination, {}};
                    if (const auto* text = std::get_if<std::u16string>(&value)) {
                        change.value = fitted(encoding::cp936ToUtf16(encoding::GetInitials(
                                                  encoding::utf16ToCp936(*text))),
                                              column, *database);
                    }
                    table.updateRow(row, std::span(&change, 1));
                    written[{name, row.page, row.slot, destination}] = change.value;
                }
            }
        }
    } catch (const jet::Error& refusal) {
        const std::string message = refusal.what();
        if (message.find(path) == std::string::npos)
            finding("a refusal does not name the file: " + message);
    }
    if (database == nullptr) return std::nullopt;
    try {
        database->commit();
    } catch (const jet::Error&) {
        return std::nullopt;
    }
    return written;
}

void expectReadBack(const std::string& path, const Written& written) {
    try {
        const auto database = jet::Database::open(path, {});
        for (const auto& [where, value] : written) {
            const auto& [table, page, slot, column] = where;
            const jet::RowId row{page, slot};
            if (database->table(table).readRow(row)[static_cast<std::size_t>(column)] != value) {
                finding("table " + table + ", row " + std::to_string(page) + ":" +
                        std::to_string(slot) + ", column " + std::to_string(column) +
                        " does not read back as written");
            }
        }
    } catch (const jet::Error& error) {
        finding(std::string("the filled file does not read back: ") + error.what());
    }
}

// With SHOUPIN_FUZZ_RESULTS naming a folder, each filled file is kept there, named by a hash of
// its input, for the independent readers to cross-check (see the README).
void keepResult(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const char* folder = std::getenv("SHOUPIN_FUZZ_RESULTS");
    if (folder == nullptr) return;
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3;
    char name[32];
    std::snprintf(name, sizeof name, "filled-%016llx.mdb", static_cast<unsigned long long>(hash));
    std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratchFile(data, size);
    const std::optional<Faults> before = faultsOf(path);
    const std::optional<Written> written = fill(path);
    if (!before || (!before->empty() && std::getenv("SHOUPIN_FUZZ_STRICT") == nullptr)) return 0;
    const std::optional<Faults> after = faultsOf(path);
    if (!after) finding("the filled file no longer opens or checks");
    for (const std::string& fault : *after) {
        if (!before->contains(fault)) finding("the fill left a fault: " + fault);
    }
    if (written && before->empty()) expectReadBack(path, *written);
    if (written && !written->empty()) keepResult(path, data, size);
    return 0;
}
