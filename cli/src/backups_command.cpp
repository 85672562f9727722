/*
 * Registers two subcommands, one that lists a database's backups and one that puts a backup back
 * in the database's place. Each keeps its option values in shared storage held by the returned
 * action too, because CLI11 fills them at parse time and the action reads them later, both after
 * the registering function has returned. The work on the files themselves is left to the database
 * library.
 */
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "database/backups.h"
#include "database_options.h"

namespace cli {
namespace {

struct RestoreOptions {
    std::string file;
    // Stays empty when no BACKUP is given, which selects the newest one.
    std::optional<std::string> backup;
    int keepBackups = database::kDefaultKeptBackups;
};

}  // namespace

Command addBackupsCommand(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    CLI::App* command =
        app.add_subcommand("backups", "List the backups of FILE, newest first, one a line");
    command->add_option("FILE", *file, "The Access database")->required();
    return {command, [file] {
                for (const std::string& backup : database::listBackups(*file)) {
                    std::cout << backup << '\n';
                }
                return kExitOk;
            }};
}

Command addRestoreCommand(CLI::App& app) {
    auto options = std::make_shared<RestoreOptions>();
    CLI::App* command = app.add_subcommand(
        "restore",
        "Put a backup (the newest unless BACKUP is named) in FILE's place, FILE saved as "
        "another backup first");
    command->add_option("FILE", options->file, "The Access database")->required();
    command->add_option("BACKUP", options->backup, "The backup to restore");
    // Zero is refused here, unlike in the writing subcommands: a restore first saves the current
    // file as a backup, so at least one has to be kept.
    command
        ->add_option("--keep-backups", options->keepBackups,
                     "Keep the newest N backups (default 10)")
        ->check(CLI::PositiveNumber);
    return {command, [options] {
                return runReporting(options->file, [&] {
                    const std::string restored = database::restoreBackup(
                        options->file, options->backup, options->keepBackups);
                    // Printing the returned name tells the user which backup was taken when none
                    // was named.
                    std::cout << "restored " << options->file << " from " << restored << '\n';
                    return kExitOk;
                });
            }};
}

}  // namespace cli
