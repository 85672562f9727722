/*
 * Turns engine values into text for the queries, either as code-page-936 bytes or as grid text,
 * with one shared formatter behind both for values that are neither NULL nor a special case.
 */
#include "column_values.h"

#include "database/error.h"
#include "encoding/codepage936.h"
#include "jet/value_text.h"

namespace database {

std::vector<std::string> columnNames(const std::vector<jet::Column>& columns) {
    std::vector<std::string> names;
    for (const jet::Column& column : columns) names.push_back(column.name);
    return names;
}

std::string textOf(const jet::Value& value, const jet::Column& column) {
    try {
        return jet::formatValueText(value, column);
    } catch (const jet::Error& error) {
        throw Error(error.what());
    }
}

std::optional<std::string> codePageTextOf(const jet::Value& value, const jet::Column& column) {
    // Text is encoded directly, past the formatter; NULL gives nothing at all, so callers can tell
    // it from an empty string.
    if (const auto* text = std::get_if<std::u16string>(&value))
        return encoding::utf16ToCp936(*text);
    if (jet::isNull(value)) return std::nullopt;
    return textOf(value, column);
}

std::string displayTextOf(const jet::Value& value, const jet::Column& column) {
    if (jet::isNull(value)) return {};
    if (std::holds_alternative<jet::Binary>(value)) return "(Binary)";
    return textOf(value, column);
}

}  // namespace database
