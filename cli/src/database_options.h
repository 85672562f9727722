#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>

#include "jet/database.h"

namespace cli {

// The file and how to open it, shared by the subcommands that read a database.
struct DatabaseOptions {
    std::string file;
    std::string password;
    bool passwordFromStdin = false;
    int codePage = 0;  // 0: the engine's default
    bool writable = false;

    void addTo(CLI::App& command);
    std::unique_ptr<jet::Database> open() const;
};

// Runs `body`, turning engine errors into a message on standard error and exit code 2.
int runReporting(const std::function<int()>& body);

}  // namespace cli
