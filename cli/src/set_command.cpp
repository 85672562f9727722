/*
 * Changes one column of one row in a database file. Registration binds the arguments to shared
 * options, and the returned function does the work after parsing: it opens the file, finds the
 * column, takes the write lock, finds the row, converts the value, makes the backup, then updates
 * and commits. The checks come before the backup, so a wrong name, row or value costs no copy.
 */
#include <memory>
#include <string>

#include "backup_options.h"
#include "commands.h"
#include "database/backups.h"
#include "database/name_suggestions.h"
#include "database/table_lookup.h"
#include "database_options.h"
#include "jet/value_text.h"

namespace cli {
namespace {

struct SetOptions {
    std::string table;
    std::string column;
    std::string value;
    bool null = false;
    std::size_t row = 0;
    BackupOptions backup;
};

}  // namespace

Command addSetCommand(CLI::App& app) {
    // Shared with the run function below, because the parser fills these objects and the command
    // reads them after this function has returned.
    auto database = std::make_shared<DatabaseOptions>();
    database->writable = true;
    auto options = std::make_shared<SetOptions>();
    CLI::App* command = app.add_subcommand(
        "set", "Set one column of one row of TABLE, the change written safely to FILE");
    database->addTo(*command);
    command->add_option("TABLE", options->table, "The table")->required();
    // Zero must be refused here: the row is used as row - 1 below, which would wrap around for an
    // unsigned 0.
    command->add_option("--row", options->row, "The row: 1 is the first in storage order")
        ->required()
        ->check(CLI::PositiveNumber);
    command->add_option("--column", options->column, "The column's name")->required();
    auto* value = command->add_option(
        "--value", options->value,
        "The new value (UTF-8); a date as YYYY-MM-DD HH:MM:SS, yes/no as True or False");
    auto* null = command->add_flag("--null", options->null, "Set the column to NULL");
    // Both together are refused by the parser; the callback below catches neither being given,
    // since an empty --value is a legitimate text and cannot stand for "missing".
    value->excludes(null);
    options->backup.addTo(*command);
    // Runs while the command line is parsed, so the error is handled as a usage error before the
    // file is opened.
    command->callback([value, null] {
        if (value->count() == 0 && null->count() == 0) {
            throw CLI::ValidationError("--value or --null is required");
        }
    });
    return {
        command, [database, options] {
            return runReporting(database->file, [&] {
                const auto db = database->open();
                jet::Table& table = database::tableNamed(*db, options->table);
                const std::optional<int> column = table.findColumn(options->column);
                if (!column) {
                    // The names are gathered only for the suggestion in the message.
                    std::vector<std::string> names;
                    for (const jet::Column& c : table.columns()) names.push_back(c.name);
                    throw jet::Error("table " + table.name() + " has no column " + options->column +
                                     database::nameSuggestion(options->column, names, "columns"));
                }
                // Counted under the write lock, so that no other program moves the rows meanwhile.
                lockForWriting(*db);
                const std::vector<jet::RowId> rows = table.rowIds();
                // With 3 rows, --row 3 passes and uses index 2, while --row 4 is refused; an empty
                // table refuses any row.
                if (options->row > rows.size()) {
                    throw UsageError("table " + table.name() + " has " +
                                     std::to_string(rows.size()) + " rows, not " +
                                     std::to_string(options->row));
                }
                // --null gives an empty Value; otherwise the column's type decides how the text is
                // read. The conversion can fail, so it stands before the backup and the update.
                const jet::ColumnChange change{
                    *column, options->null ? jet::Value{}
                                           : jet::parseValueText(
                                                 table.columns()[static_cast<std::size_t>(*column)],
                                                 options->value)};
                // Zero copies to keep means no backup at all. Made before the update, so that the
                // copy holds the row's old value.
                if (const int keep = options->backup.copiesToKeep(); keep > 0) {
                    database::makeBackup(db->path(), keep);
                }
                table.updateRow(rows[options->row - 1], std::span(&change, 1));
                db->commit();
                return kExitOk;
            });
        }};
}

}  // namespace cli
