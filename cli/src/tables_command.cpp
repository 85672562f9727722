/*
 * Adds the subcommand that prints table names, read from a server when the argument is a server
 * address and otherwise from the opened file.
 */
#include <iostream>
#include <memory>

#include "commands.h"
#include "database/server_address.h"
#include "database_options.h"
#include "server_reading.h"

namespace cli {

Command addTablesCommand(CLI::App& app) {
    // Shared with the returned callback, which reads the options after this function has returned.
    auto options = std::make_shared<DatabaseOptions>();
    CLI::App* command = app.add_subcommand("tables", "List the user tables of FILE, one a line");
    options->addTo(*command);
    return {command, [options] {
                return runReporting(options->file, [&] {
                    // The whole list is read before printing, so a failure here leaves no partial
                    // output.
                    const std::vector<std::string> names =
                        database::isServerAddress(options->file)
                            ? ServerReading(*options)->tableNames()
                            : options->open()->tableNames();
                    for (const std::string& name : names) {
                        std::cout << name << '\n';
                    }
                    std::cout << std::flush;
                    return kExitOk;
                });
            }};
}

}  // namespace cli
