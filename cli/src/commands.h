#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace cli {

// Each subcommand registers itself on the application; run of the one chosen returns the
// process's exit code.
struct Command {
    CLI::App* parser;
    std::function<int()> run;
};

Command addInitialsCommand(CLI::App& app);
Command addTablesCommand(CLI::App& app);
Command addColumnsCommand(CLI::App& app);
Command addExportCommand(CLI::App& app);
Command addFillCommand(CLI::App& app);
Command addSetCommand(CLI::App& app);
Command addCheckCommand(CLI::App& app);
Command addBackupsCommand(CLI::App& app);
Command addRestoreCommand(CLI::App& app);

// Exit codes shared by all subcommands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;      // the run failed (check: a fault found)
inline constexpr int kExitUsage = 2;       // the command line is wrong
inline constexpr int kExitCannotOpen = 3;  // the file cannot be opened as an Access database

inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 done, 1 the run failed (a record, a value, a name the file lacks; check: a "
    "fault), 2 a usage error, 3 the file cannot be opened. Errors go to standard error as "
    "\"shoupin-cli: FILE: message\".";

}  // namespace cli
