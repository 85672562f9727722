#include "fill_run.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <utility>
#include <variant>

#include "encoding/codepage936.h"
#include "encoding/initials.h"

namespace fuzz {

namespace {

// Rows filled per column pair and in all: enough to take every kind of row through the writer,
// few enough that an input runs in well under a second under the sanitizers (the mutations,
// not the number of rows, find the faults).
constexpr std::size_t kRowsPerPair = 16;
constexpr std::size_t kRowsPerInput = 128;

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

void fillPair(jet::Database& database, const std::string& name, std::pair<int, int> pair,
              Written& written) {
    jet::Table& table = database.table(name);
    const auto [source, destination] = pair;
    const jet::Column& column = table.columns()[static_cast<std::size_t>(destination)];
    const std::vector<jet::RowId> rows = table.rowIds();
    for (std::size_t i = 0; i < std::min(rows.size(), kRowsPerPair); ++i) {
        if (written.size() == kRowsPerInput) return;
        const jet::RowId row = rows[i];
        const jet::Value value = table.readRow(row)[static_cast<std::size_t>(source)];
        jet::ColumnChange change{destination, {}};
        if (const auto* text = std::get_if<std::u16string>(&value)) {
            change.value =
                fitted(encoding::cp936ToUtf16(encoding::GetInitials(encoding::utf16ToCp936(*text))),
                       column, database);
        }
        table.updateRow(row, std::span(&change, 1));
        written[{name, row.page, row.slot, destination}] = change.value;
    }
}

}  // namespace

std::optional<Faults> faultsOf(const std::string& path) {
    try {
        const auto database = jet::Database::open(path, {});
        const std::vector<std::string> faults = database->check();
        return Faults(faults.begin(), faults.end());
    } catch (const jet::Error&) {
        return std::nullopt;
    }
}

FillOutcome fillTextColumns(const std::string& path) {
    jet::OpenOptions options;
    options.writable = true;
    // One commit at the end, as the fuzzer's runs must not depend on the clock.
    options.commitInterval = std::chrono::hours(1);
    FillOutcome outcome;
    Written written;
    std::unique_ptr<jet::Database> database;
    try {
        database = jet::Database::open(path, options);
        for (const std::string& name : database->tableNames()) {
            for (const auto& pair : fillPairs(database->table(name)))
                fillPair(*database, name, pair, written);
        }
    } catch (const jet::Error& refusal) {
        outcome.refusal = refusal.what();
    }
    if (database == nullptr) return outcome;
    try {
        database->commit();
        outcome.written = std::move(written);
    } catch (const jet::Error& refusal) {
        if (!outcome.refusal) outcome.refusal = refusal.what();
    }
    return outcome;
}

std::vector<std::string> valuesNotReadBack(const std::string& path, const Written& written) {
    const auto database = jet::Database::open(path, {});
    std::vector<std::string> differences;
    for (const auto& [where, value] : written) {
        const auto& [table, page, slot, column] = where;
        const jet::RowId row{page, slot};
        if (database->table(table).readRow(row)[static_cast<std::size_t>(column)] != value) {
            differences.push_back("table " + table + ", row " + std::to_string(page) + ":" +
                                  std::to_string(slot) + ", column " + std::to_string(column) +
                                  " does not read back as written");
        }
    }
    return differences;
}

}  // namespace fuzz
