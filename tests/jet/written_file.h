#pragma once

#include <map>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet::testing {

// Every row of every table of a file, as our reader reads it, by table and home slot.
using TableRows = std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<Value>>;
using FileRows = std::map<std::string, TableRows>;

FileRows readAllRows(Database& database);
FileRows readAllRows(const std::string& path, const OpenOptions& options = {});

// The independent readers (mdbtools, mdb-reader) read exactly what ours reads, and mdb-count
// agrees; our own check finds no fault. Empty when so, else what went wrong. Without mdb-reader
// only our check is made, and the running test is marked skipped with the reason.
std::string verifyWithEveryReader(const std::string& path, std::optional<int> codePage = {});

}  // namespace jet::testing
