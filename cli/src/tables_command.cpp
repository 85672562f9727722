#include <iostream>
#include <memory>

#include "commands.h"
#include "database_options.h"

namespace cli {

Command addTablesCommand(CLI::App& app) {
    auto options = std::make_shared<DatabaseOptions>();
    CLI::App* command = app.add_subcommand("tables", "List the user tables of FILE, one a line");
    options->addTo(*command);
    return {command, [options] {
                return runReporting(options->file, [&] {
                    const auto database = options->open();
                    for (const std::string& name : database->tableNames()) {
                        std::cout << name << '\n';
                    }
                    std::cout << std::flush;
                    return kExitOk;
                });
            }};
}

}  // namespace cli
