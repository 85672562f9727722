#pragma once

#include <string>
#include <string_view>

#include "jet/database.h"

// The text form of values that are neither text nor NULL, in one fixed locale: numbers as the
// C locale writes them (shortest form that reads back the same), currency with up to four
// decimals, dates as "YYYY-MM-DD HH:MM:SS", yes/no as "True"/"False", GUIDs in braces.
namespace database::value_text {

// An Error for binary data and the like, which have no text form.
std::string format(const jet::Value& value, const jet::Column& column);

// The value of the column's type that the text stands for; an Error when it stands for none.
// Not for text, memo or autonumber columns.
jet::Value parse(const jet::Column& column, std::string_view text);

}  // namespace database::value_text
