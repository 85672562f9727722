/*
 * Registers the `columns` subcommand and prints one tab-separated line per column. The action
 * branches on the file argument: a server address is read through ServerReading, anything else is
 * opened as a database and searched for the table. Both branches end in printColumn, so the six
 * fields come in the same order and only the source of the size differs.
 */
#include <iostream>
#include <memory>

#include "commands.h"
#include "database/server_address.h"
#include "database/table_lookup.h"
#include "database_options.h"
#include "jet/value_text.h"
#include "server_reading.h"

namespace cli {
namespace {

// Text sizes in characters, as Access shows them; Jet 4 stores two bytes a character.
int displaySize(const jet::Database& database, const jet::Column& column) {
    // Only text outside Jet 3 is halved: a text column of size 100 shows 50 there and 100 in a Jet
    // 3 file, while a column of another type shows its stored size.
    const bool text = column.type == jet::ColumnType::Text;
    return text && database.format() != jet::Format::Jet3 ? column.size / 2 : column.size;
}

void printColumn(const jet::Column& column, int size) {
    std::cout << column.name << '\t'
              << (column.hyperlink ? "HYPERLINK" : jet::columnTypeName(column.type)) << '\t' << size
              << '\t' << (column.nullable ? "nullable" : "not null") << '\t'
              << (column.indexed ? "indexed" : "-") << '\t'
              << (column.calculated ? "calculated" : "-") << '\n';
}

// A server's text columns by their declared length; other columns show no size.
void printServerColumns(const DatabaseOptions& options, const std::string& name) {
    for (const auto& [column, size] : ServerReading(options)->columns(name)) {
        printColumn(column, size);
    }
}

}  // namespace

Command addColumnsCommand(CLI::App& app) {
    // The parser writes into these objects after this function has returned, and the action reads
    // them later still, so the action keeps shared ownership of both.
    auto options = std::make_shared<DatabaseOptions>();
    auto table = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "columns",
        "List the columns of TABLE: name, type, size, nullable, indexed, calculated "
        "(tab-separated)");
    options->addTo(*command);
    command->add_option("TABLE", *table, "The table: its name, also with blanks, or [its name]")
        ->required();
    return {command, [options, table] {
                return runReporting(options->file, [&] {
                    if (database::isServerAddress(options->file)) {
                        printServerColumns(*options, *table);
                    } else {
                        // Opened inside the body given to runReporting, so that a file that cannot
                        // be opened ends in a message and exit code 3.
                        const auto database = options->open();
                        for (const jet::Column& column :
                             database::tableNamed(*database, *table).columns()) {
                            printColumn(column, displaySize(*database, column));
                        }
                    }
                    std::cout << std::flush;
                    return kExitOk;
                });
            }};
}

}  // namespace cli
