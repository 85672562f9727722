/*
 * Builds the command line from the registrations of the subcommands, parses it and runs the one
 * that was given, whose status becomes the exit status of the process. A command line that does
 * not parse ends with a hint and kExitUsage, before a command has run.
 */
#include <iostream>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"Shoupin: fills a first-letter pinyin code column in a Microsoft Access table"};
    app.set_version_flag("--version", std::string("shoupin-cli ") + SHOUPIN_VERSION);
    app.footer(cli::kExitStatusHelp);
    app.require_subcommand(1);
    // Registration has to come before parsing. Each entry pairs a subcommand's parser with the
    // function that runs it.
    const std::vector<cli::Command> commands = {
        cli::addInitialsCommand(app), cli::addTablesCommand(app),  cli::addColumnsCommand(app),
        cli::addExportCommand(app),   cli::addFillCommand(app),    cli::addSetCommand(app),
        cli::addCheckCommand(app),    cli::addBackupsCommand(app), cli::addRestoreCommand(app),
    };

    try {
        // CLI11 derives the help and version requests from ParseError, so their handlers stand
        // before the general one; otherwise --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << app.get_name() << ": " << e.what() << "\n"
                  << "Run with --help for usage.\n";
        return cli::kExitUsage;
    }
    for (const cli::Command& command : commands) {
        if (command.parser->parsed()) return command.run();
    }
    return cli::kExitUsage;
}
