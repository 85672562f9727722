/*
 * Registers the subcommand that checks a database and turns the result into an exit code. The
 * action opens the file with the parsed options, prints what recovery had to say, then the faults
 * and the notes. Only faults decide the exit code; a file with notes alone still counts as passed.
 */
#include <iostream>
#include <memory>

#include "commands.h"
#include "database_options.h"

namespace cli {

Command addCheckCommand(CLI::App& app) {
    auto database = std::make_shared<DatabaseOptions>();
    CLI::App* command = app.add_subcommand(
        "check", "Check the structure and indexes of every table of FILE; exit 1 on a fault");
    database->addTo(*command);
    return {command, [database] {
                return runReporting(database->file, [&] {
                    const auto db = database->open();
                    if (!db->recovery().empty()) std::cout << db->recovery() << "\n";
                    const std::vector<std::string> faults = db->check();
                    for (const std::string& fault : faults) {
                        std::cout << db->path() << ": " << fault << "\n";
                    }
                    // Printed before the faults are tested, so the notes appear whichever way the
                    // check ends.
                    for (const std::string& note : db->checkNotes()) {
                        std::cout << db->path() << ": note: " << note << "\n";
                    }
                    if (!faults.empty()) return kExitFailed;
                    std::cout << db->path() << ": no faults found\n";
                    return kExitOk;
                });
            }};
}

}  // namespace cli
