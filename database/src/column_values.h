#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"

// What every kind of query makes of its columns and of the values read from them, once they
// are the engine's values.
namespace database {

std::vector<std::string> columnNames(const std::vector<jet::Column>& columns);

// The engine's text form of a value ("12.5", "True"), its refusals as errors of this layer.
std::string textOf(const jet::Value& value, const jet::Column& column);
// The value as code-page-936 text, NULL as nothing.
std::optional<std::string> codePageTextOf(const jet::Value& value, const jet::Column& column);
// A grid cell's text in UTF-8: NULL empty, binary data "(Binary)".
std::string displayTextOf(const jet::Value& value, const jet::Column& column);

}  // namespace database
