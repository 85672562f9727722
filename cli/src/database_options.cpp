/*
 * Turns the command-line description of a database into an open jet::Database, and failures into
 * messages and exit codes. CLI11 fills the fields that addTo binds, and open later reads them,
 * taking the password through CommandLineLogin. Engine errors on opening or locking are rethrown
 * as CannotOpen, which runReporting, wrapped around a command's body, tells apart from UsageError
 * and everything else.
 */
#include "database_options.h"

#include <iostream>

#include "commands.h"
#include "database/server_address.h"
#include "terminal_ports.h"

namespace cli {

void DatabaseOptions::addTo(CLI::App& command) {
    command
        .add_option("FILE", file,
                    "The Access database (.mdb or .accdb), or a database address: "
                    "postgresql://user@host:port/db, mysql://user@host:port/db, "
                    "sqlite:///path/file.db, odbc://[user@]DSN")
        ->required();
    CLI::Option* given = command.add_option(
        "--password", password,
        "The database password (visible to other users: prefer --password-stdin)");
    command
        .add_flag("--password-stdin", passwordFromStdin,
                  "Read the database password from the first line of standard input")
        ->excludes(given);
    command
        .add_option("--codepage", codePage,
                    "Code page of Jet 3 (Access 97) text; default 936 when the file says 1252")
        ->check(CLI::Range(1, 65535));
}

std::optional<std::string> DatabaseOptions::givenPassword() const {
    if (!passwordFromStdin) return password;
    if (!std::cin) throw UsageError("no password on standard input");
    std::string line = readPasswordLine(std::cin);
    // An empty line that was read successfully counts as a password of no characters; only a
    // failed read that yields nothing is refused.
    if (!std::cin && line.empty()) throw UsageError("no password on standard input");
    return line;
}

std::optional<int> DatabaseOptions::givenCodePage() const {
    // The option accepts 1 to 65535, so 0 can only mean that no code page was given.
    if (codePage == 0) return std::nullopt;
    return codePage;
}

std::unique_ptr<jet::Database> DatabaseOptions::open() const {
    CommandLineLogin login(givenPassword());
    jet::OpenOptions options;
    if (const std::optional<database::Credentials> typed = login.login("", "Admin")) {
        options.password = typed->password;
    }
    options.codePage = givenCodePage();
    options.writable = writable;
    std::unique_ptr<jet::Database> database;
    try {
        database = jet::Database::open(file, options);
    } catch (const jet::Error& error) {
        throw CannotOpen(error.what());
    }
    // The recovery note goes to standard error, so it cannot mix with rows written to standard
    // output.
    if (!database->recovery().empty()) std::cerr << errorLine(file, database->recovery()) << '\n';
    return database;
}

void lockForWriting(jet::Database& database) {
    try {
        database.beginWriting();
    } catch (const jet::Error& error) {
        throw CannotOpen(error.what());
    }
}

std::string errorLine(const std::string& file, const std::string& message) {
    if (file.empty()) return "shoupin-cli: " + message;
    // A server's address is named without the password it may hold.
    const std::string prefix = database::shownAddress(file) + ": ";
    // With file "a.mdb", the message "a.mdb: locked" already starts with the prefix "a.mdb: ",
    // which is cut off before being put back, so the name appears once.
    const bool named = message.compare(0, prefix.size(), prefix) == 0;
    return "shoupin-cli: " + prefix + (named ? message.substr(prefix.size()) : message);
}

int runReporting(const std::string& file, const std::function<int()>& body) {
    const auto report = [&file](const std::exception& error, int code) {
        // Output still buffered goes out first, so the error follows it when both streams share a
        // terminal.
        std::cout.flush();
        std::cerr << errorLine(file, error.what()) << '\n';
        return code;
    };
    // CannotOpen and UsageError are std::exceptions too, so their handlers must precede the
    // general one or both would exit with kExitFailed.
    try {
        return body();
    } catch (const CannotOpen& error) {
        return report(error, kExitCannotOpen);
    } catch (const UsageError& error) {
        return report(error, kExitUsage);
    } catch (const std::exception& error) {
        return report(error, kExitFailed);
    }
}

}  // namespace cli
