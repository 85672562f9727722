/*
 * Writes and reads the "key=value;" text that names a database. buildConnectionString puts a path
 * into a fixed set of Jet settings, quoting it when needed, and parseConnectionString takes such a
 * text apart into a map, which ConnectionSettings::value looks up regardless of letter case. The
 * two must agree on quoting: a quote inside a quoted value is written twice and read back as one.
 */
#include "database/connection_string.h"

#include <algorithm>
#include <cctype>

#include "database/error.h"

namespace database {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Text of blanks alone gives an empty view; the early return keeps npos out of the arithmetic
// below.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A path that would end its piece early or lose its blanks goes in quotes, the quotes in it
// doubled; any other path goes in exactly as it stands.
std::string dataSourceValue(std::string_view path) {
    // An "=" needs no quotes, since the parser splits at the first one of a piece. The path a"b;c
    // becomes "a""b;c", where the semicolon no longer ends the piece.
    const bool plain = path.find_first_of(";\"'") == std::string_view::npos &&
                       trimBlanks(path).size() == path.size();
    if (plain) return std::string(path);
    std::string quoted = "\"";
    for (char c : path) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

}  // namespace

std::string buildConnectionString(std::string_view path) {
    return "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=" + dataSourceValue(path) +
           ";"
           "Mode=Share Deny None;Extended Properties=\"\";"
           "Jet OLEDB:System database=\"\";"
           "Jet OLEDB:Registry Path=\"\";"
           "Jet OLEDB:Engine Type=5;"
           "Jet OLEDB:Database Locking Mode=1;"
           "Jet OLEDB:Global Partial Bulk Ops=2;"
           "Jet OLEDB:Global Bulk Transactions=1;"
           "Jet OLEDB:New Database Password=\"\";"
           "Jet OLEDB:Create System Database=False;"
           "Jet OLEDB:Encrypt Database=False;"
           "Jet OLEDB:Don't Copy Locale on Compact=False;"
           "Jet OLEDB:Compact Without Replica Repair=False;"
           "Jet OLEDB:SFP=False";
}

// A missing key and an empty value both give an empty string, so a caller cannot tell them apart;
// connect() refuses both alike for the Data Source.
std::string ConnectionSettings::value(std::string_view key) const {
    const auto found = values.find(lowerAscii(key));
    return found == values.end() ? std::string() : found->second;
}

ConnectionSettings parseConnectionString(std::string_view text) {
    ConnectionSettings settings;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // No "=" before the next semicolon. When there is no semicolon it is npos, the largest
        // value, so an "=" found is never past it.
        if (equals == std::string_view::npos || equals > semicolon) {
            // Blank pieces pass, as in "a=1;;b=2" or after a last semicolon. With semicolon at
            // npos the length is far too large, and substr cuts it at the end of the text; the
            // later substr calls rely on this too.
            const std::string_view piece = trimBlanks(text.substr(at, semicolon - at));
            if (!piece.empty()) {
                throw Error("the connection string's piece \"" + std::string(piece) +
                            "\" has no \"=\"");
            }
            at = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        // Lowered here as in value(), or lookups would miss keys typed in other letter case.
        const std::string key = lowerAscii(trimBlanks(text.substr(at, equals - at)));
        std::size_t valueStart = equals + 1;
        // Blanks go first, so that a quote after them is still seen as the opening one.
        while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        std::string value;
        std::size_t end = 0;
        if (valueStart < text.size() && (text[valueStart] == '"' || text[valueStart] == '\'')) {
            const char quote = text[valueStart];
            std::size_t i = valueStart + 1;
            // Runs to the closing quote, taking semicolons and blanks on the way as part of the
            // value. The other kind of quote is an ordinary character here.
            for (;; ++i) {
                if (i >= text.size()) {
                    throw Error("the connection string's value of \"" + key +
                                "\" has no closing quote");
                }
                if (text[i] != quote) {
                    value += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == quote) {
                    value += quote;
                    // Steps over the second quote of the pair, which would otherwise be taken for
                    // the closing one.
                    ++i;
                } else {
                    break;
                }
            }
            // Only blanks may stand between the closing quote and the semicolon: "x"y; is an error
            // rather than a value cut short.
            end = text.find(';', i + 1);
            if (!trimBlanks(text.substr(i + 1, end - (i + 1))).empty()) {
                throw Error("the connection string's value of \"" + key +
                            "\" goes on after its closing quote");
            }
        } else {
            end = text.find(';', valueStart);
            // Unquoted values lose the blanks around them, which is why dataSourceValue quotes a
            // path that begins or ends with one.
            value = std::string(trimBlanks(text.substr(valueStart, end - valueStart)));
        }
        // A key given twice keeps its last value.
        settings.values[key] = value;
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    return settings;
}

}  // namespace database
