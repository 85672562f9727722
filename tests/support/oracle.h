#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

// What the independent readers see in a table: one column by the value of another (an id),
// NULL as nothing.
using ColumnById = std::map<long long, std::optional<std::string>>;

// mdb-reader is installed into tools/node_modules by `bash scripts/setup`. A test that reads with
// it begins with SKIP_WITHOUT_MDB_READER(), so that without it the test is skipped, saying why,
// instead of failing.
bool mdbReaderInstalled();
extern const char* const kMdbReaderMissing;
#define SKIP_WITHOUT_MDB_READER() \
    if (!mdbReaderInstalled()) GTEST_SKIP() << kMdbReaderMissing

// mdbtools' mdb-json. It shows an empty text as NULL.
ColumnById mdbToolsColumn(const std::string& file, const std::string& table,
                          const std::string& idColumn, const std::string& column);
// mdb-reader, the JavaScript reader.
ColumnById mdbReaderColumn(const std::string& file, const std::string& table,
                           const std::string& idColumn, const std::string& column,
                           const std::string& password = {});
// The expected/*.jsonl file of a fixture: "expected" by "id".
ColumnById expectedColumn(const std::string& file);
// The same file's "expected" by its "src", for the rows whose source is not NULL.
std::map<std::string, std::string> expectedBySource(const std::string& file);
