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
inline constexpr int kExitFault = 1;  // check found a fault
inline constexpr int kExitUsage = 2;

}  // namespace cli
