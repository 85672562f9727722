#include <cstdio>
#include <memory>

#include "commands.h"
#include "database_options.h"
#include "json_row_writer.h"

namespace cli {

Command addExportCommand(CLI::App& app) {
    auto options = std::make_shared<DatabaseOptions>();
    auto table = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "export", "Write the rows of TABLE as JSON Lines, one object a row, in storage order");
    options->addTo(*command);
    command->add_option("TABLE", *table, "The table")->required();
    return {command, [options, table] {
                return runReporting([&] {
                    const auto database = options->open();
                    jet::Table& source = database->table(*table);
                    JsonRowWriter writer(stdout, source.columns());
                    source.scan([&writer](jet::RowId, std::vector<jet::Value>& values) {
                        writer.write(values);
                    });
                    writer.flush();
                    return kExitOk;
                });
            }};
}

}  // namespace cli
