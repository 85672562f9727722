#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "jet/database.h"

// What the fill fuzzer does to a file, shared with the test that replays its inputs.
namespace fuzz {

using Faults = std::set<std::string>;

// What check says of the file; nothing when the file does not open or check gives up.
std::optional<Faults> faultsOf(const std::string& path);

// The last value written to each table, row (page, slot) and column.
using Written = std::map<std::tuple<std::string, std::uint32_t, std::uint8_t, int>, jet::Value>;

struct FillOutcome {
    std::optional<std::string> refusal;  // the jet::Error that stopped the fill
    std::optional<Written> written;      // set when the closing commit succeeded
};

// Does to every table what a fill does: each writable text column gets the initials of the
// text or memo column before it (the first those of the last), cut to its size, row by row,
// stopping at the first refusal; then commits. The first 16 rows of each pair, 128 in all.
FillOutcome fillTextColumns(const std::string& path);

// Each written value that does not read back as written, described; an Error when the file
// cannot be read back at all.
std::vector<std::string> valuesNotReadBack(const std::string& path, const Written& written);

}  // namespace fuzz
