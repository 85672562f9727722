#pragma once

#include <string>

#include "jet/database.h"

namespace cli {

// A value typed on the command line, read as the column's type wants it: text as it stands,
// yes/no as true/false/yes/no/1/0, numbers in C notation, currency with up to four decimals,
// dates as YYYY-MM-DD with an optional THH:MM:SS. jet::Error when the text does not fit.
jet::Value parseValue(const jet::Column& column, const std::string& text);

}  // namespace cli
