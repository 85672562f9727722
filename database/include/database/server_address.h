#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace database {

// Where a database server (or an SQLite file) is, written as an address:
//   postgresql://user@host:port/database[?host=/socket/folder]
//   mysql://user@host:port/database[?socket=/path/mysqld.sock]   (mariadb:// too)
//   sqlite:///path/file.db
//   odbc://[user@]DSN
// Parts may be percent-encoded (%2F for '/'). A password in the address is taken but never
// shown: shownAddress drops it.
struct ServerAddress {
    std::string driver;  // the Qt SQL driver: QPSQL, QMYSQL, QSQLITE or QODBC
    std::string user;
    std::optional<std::string> password;
    std::string host;  // empty: the driver's default (a local socket)
    std::optional<int> port;
    std::string database;     // database name, SQLite file or ODBC data source name
    std::string socket;       // MySQL's Unix socket
    std::string shown;        // the address without its password, for messages
    bool needsLogin() const;  // SQLite has no users
};

// Whether the text is written as an address (a known scheme and "://"), not a file path.
bool isServerAddress(std::string_view text);

// An Error, saying what is wrong, when the address cannot be read.
ServerAddress parseServerAddress(std::string_view text);

// The address of a server's parts, as a dialog collects them: `scheme` one of postgresql, mysql,
// sqlite or odbc; `host` a name, or a socket (its folder for PostgreSQL, its file for MySQL)
// when it begins with '/'; `database` the database, SQLite file or ODBC data source. Parts are
// percent-encoded where they hold a character of the address's own syntax.
std::string formatServerAddress(std::string_view scheme, std::string_view host,
                                std::optional<int> port, std::string_view database,
                                std::string_view user);

// The text with the password of an address taken out; any other text as it is.
std::string shownAddress(std::string_view text);

}  // namespace database
