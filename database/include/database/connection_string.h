#pragma once

#include <map>
#include <string>
#include <string_view>

namespace database {

// The Jet OLE DB 4.0 connection string of a database path, exactly as the Windows program
// built it: the path goes in unchanged and unquoted.
std::string buildConnectionString(std::string_view path);

// Keys (compared without regard to letter case) and their values. Values may be quoted with
// double or single quotes, a doubled quote standing for one; blanks around keys and unquoted
// values are dropped. Refused with an Error when a piece has no "=" or a quote is unclosed.
struct ConnectionSettings {
    std::map<std::string, std::string> values;  // keys in lower case
    // The value of a key, or empty text when it is absent.
    std::string value(std::string_view key) const;
};
ConnectionSettings parseConnectionString(std::string_view text);

}  // namespace database
