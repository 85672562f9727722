/*
 * Gets the values of one column keyed by row id, either by running another reader on a database
 * file or by loading a file of expected values. Each of these paths yields text with one JSON
 * object per line, which fromJsonLines turns into the same map, so results from different sources
 * can be compared directly. A program that exits with a nonzero code, or a file that cannot be
 * opened, raises std::runtime_error instead of giving an empty map.
 */
#include "oracle.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "run_program.h"

namespace {

ColumnById fromJsonLines(const std::string& lines, const std::string& idColumn,
                         const std::string& column) {
    ColumnById values;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const nlohmann::json row = nlohmann::json::parse(line);
        const nlohmann::json& id = row.at(idColumn);
        // An id may be written as a number or as text: 7 and "7" both give key 7. If an id
        // repeats, the later row replaces the earlier one.
        const long long key =
            id.is_string() ? std::stoll(id.get<std::string>()) : id.get<long long>();
        const auto value = row.find(column);
        // A column absent from the row counts as null, so both end up as nullopt, distinct from an
        // empty string.
        if (value == row.end() || value->is_null()) {
            values[key] = std::nullopt;
        } else {
            // Strings are taken without their JSON quotes; other types keep their JSON text, so 5
            // becomes "5" and true becomes "true".
            values[key] = value->is_string() ? value->get<std::string>() : value->dump();
        }
    }
    return values;
}

std::string contentsOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string checkedOutput(const std::vector<std::string>& argv) {
    const ProgramResult result = runProgram(argv);
    if (result.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + result.err);
    return result.out;
}

// mdbtools converts its arguments from the locale's encoding, so a table's Chinese name needs a
// UTF-8 locale, which a bare shell (LANG unset) does not give.
std::string mdbToolsOutput(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"env", "LC_ALL=C.UTF-8"});
    const ProgramResult result = runProgram(argv);
    // The two inserted entries shift the program's own name from index 0 to 2.
    if (result.exitCode != 0) throw std::runtime_error(argv[2] + " failed: " + result.err);
    return result.out;
}

}  // namespace

const char* const kMdbReaderMissing =
    "mdb-reader is not installed in tools/node_modules (bash scripts/setup installs it)";

bool mdbReaderInstalled() {
    return std::filesystem::is_directory(SHOUPIN_MDB_READER);
}

ColumnById mdbToolsColumn(const std::string& file, const std::string& table,
                          const std::string& idColumn, const std::string& column) {
    return fromJsonLines(mdbToolsOutput({"mdb-json", file, table}), idColumn, column);
}

ColumnById mdbReaderColumn(const std::string& file, const std::string& table,
                           const std::string& idColumn, const std::string& column,
                           const std::string& password) {
    if (!mdbReaderInstalled()) throw std::runtime_error(kMdbReaderMissing);
    std::vector<std::string> argv = {"node", SHOUPIN_MDB_READER_EXPORT, file, table};
    // The password is a trailing argument, left out altogether when empty.
    if (!password.empty()) argv.push_back(password);
    return fromJsonLines(checkedOutput(argv), idColumn, column);
}

ColumnById expectedColumn(const std::string& file) {
    return fromJsonLines(contentsOf(file), "id", "expected");
}

std::map<std::string, std::string> expectedBySource(const std::string& file) {
    std::map<std::string, std::string> bySource;
    std::istringstream in(contentsOf(file));
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json row = nlohmann::json::parse(line);
        // Rows whose src is not a string, such as null, are left out.
        if (row.at("src").is_string()) bySource[row.at("src")] = row.at("expected");
    }
    return bySource;
}
