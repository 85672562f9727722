#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "jet/database.h"

namespace cli {

// The file could not be opened as an Access database: missing, unreadable, not Access, the
// wrong password, locked by a writer.
class CannotOpen : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The command line asks for something it cannot: caught before anything is opened.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file and how to open it, the same options in every subcommand that reads a database.
struct DatabaseOptions {
    std::string file;
    std::optional<std::string> password;
    bool passwordFromStdin = false;
    int codePage = 0;  // 0: the engine's default
    bool writable = false;

    void addTo(CLI::App& command);
    // --password, else the first line of standard input with --password-stdin, else nothing
    // (asked for on a terminal, empty elsewhere).
    std::optional<std::string> givenPassword() const;
    std::optional<int> givenCodePage() const;
    // A CannotOpen when the file cannot be opened.
    std::unique_ptr<jet::Database> open() const;
};

// Takes the write lock (jet::Database::beginWriting); a CannotOpen when another program holds it.
void lockForWriting(jet::Database& database);

// "shoupin-cli: FILE: message" (without "FILE: " when there is no file), the file named once
// even when the message already begins with it.
std::string errorLine(const std::string& file, const std::string& message);

// Runs `body`; a failure becomes errorLine on standard error and the exit code: 3 for
// CannotOpen, 2 for UsageError, 1 for any other.
int runReporting(const std::string& file, const std::function<int()>& body);

}  // namespace cli
