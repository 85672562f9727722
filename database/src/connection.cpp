/*
 * Opens an Access file from a connection string and guards the first write with a backup.
 * connect() checks the provider and path, asks for the login, opens the file through
 * options_.opener and arms the backup. beforeWrite() then takes the write lock and makes the copy
 * once, until armBackup() asks for another. An open database_ is what the other calls depend on,
 * and close() commits before letting it go.
 */
#include "database/connection.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "database/backups.h"
#include "database/connection_string.h"
#include "database/error.h"

namespace database {
namespace {

// In lower case, because connect() compares it with a lowered value.
constexpr std::string_view kProvider = "microsoft.jet.oledb.4.0";

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// ADO's Mode: words such as "Read", "ReadWrite", "Share Deny None", joined by '|'. Only a
// read mode without any write mode opens the file read-only.
bool readOnlyMode(std::string_view mode) {
    bool read = false;
    bool write = false;
    std::size_t at = 0;
    // "Read|Share Deny None" gives "read" and "sharedenynone", so the file opens read-only; "Share
    // Deny None" alone, or an empty mode, sets neither flag and leaves it writable.
    while (at <= mode.size()) {
        std::size_t end = mode.find('|', at);
        if (end == std::string_view::npos) end = mode.size();
        std::string word = lowerAscii(mode.substr(at, end - at));
        word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
        read = read || word == "read";
        write = write || word == "write" || word == "readwrite";
        at = end + 1;
    }
    return read && !write;
}

}  // namespace

Connection::Connection(LoginPrompt& login, ConnectionOptions options)
    : login_(login), options_(std::move(options)) {}

Connection::~Connection() = default;

void Connection::setConnectionString(const std::string& text) {
    if (connected()) throw Error("the connection string cannot change while connected");
    connectionString_ = text;
}

void Connection::connect() {
    if (connected()) return;
    const ConnectionSettings settings = parseConnectionString(connectionString_);
    if (lowerAscii(settings.value("provider")) != kProvider) {
        throw Error("the provider \"" + settings.value("provider") +
                    "\" is not supported: only Microsoft.Jet.OLEDB.4.0 is");
    }
    const std::string path = settings.value("data source");
    if (path.empty()) throw Error("the connection string names no Data Source");
    // Asked after the string is checked, so a bad string costs the user no login.
    const std::optional<Credentials> credentials =
        login_.login(options_.name, settings.value("user id"));
    if (!credentials) throw Error("the database login was cancelled");

    // Either source can make the connection read-only; a writing mode in the string does not lift
    // the option.
    const bool readOnly = options_.readOnly || readOnlyMode(settings.value("mode"));
    jet::OpenOptions open;
    open.password = credentials->password;
    open.codePage = options_.codePage;
    open.writable = !readOnly;
    open.commitInterval = options_.commitInterval;
    database_ = options_.opener(path, open);
    if (const std::string& recovery = database_->recovery(); !recovery.empty()) {
        if (options_.notice) {
            options_.notice(recovery);
        } else {
            std::cerr << recovery << '\n';
        }
    }
    // Set only after the opener has returned, so a failed open leaves these as they were.
    readOnly_ = readOnly;
    backupArmed_ = true;
}

void Connection::close() {
    if (!database_) return;
    // Moved out first: even when the commit throws, database_ is already empty and the file is
    // released on leaving.
    const std::unique_ptr<jet::Database> closing = std::move(database_);
    closing->commit();
}

jet::Database& Connection::database() {
    if (!database_) throw Error("the connection is not open");
    return *database_;
}

void Connection::armBackup() {
    backupArmed_ = true;
}

void Connection::beforeWrite() {
    jet::Database& open = database();
    // Under the write lock no other program changes the file while it is copied.
    open.beginWriting();
    // The lock above is taken even when no copy is due, so a caller holds it in both cases.
    if (!backupArmed_ || !options_.backup || options_.keepBackups <= 0) return;
    makeBackup(open.path(), options_.keepBackups);
    // Reached only after a successful copy, so a failed backup is tried again before the next
    // write.
    backupArmed_ = false;
}

}  // namespace database
