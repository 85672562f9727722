/*
 * Writes the rows of a table to standard output as JSON Lines or CSV. The parser settles format
 * and delimiter first, then the run takes one of three paths: a server's rows through one writer
 * made once the columns are known, a file's rows as CSV through one writer in a single scan, or a
 * file's rows as JSON through one writer per lane. The writers buffer their output, so the paths
 * finish by flushing: after the scan, or after each batch in the lanes.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "commands.h"
#include "csv_row_writer.h"
#include "database/server_address.h"
#include "database/table_lookup.h"
#include "database_options.h"
#include "json_row_writer.h"
#include "server_reading.h"

namespace cli {
namespace {

struct ExportOptions {
    std::string table;
    std::string format = "json";
    std::string nullText;
    std::string delimiter = ",";
};

// One character that can separate CSV fields; "\t" (backslash, t) stands for a tab.
char delimiterOf(const std::string& text) {
    // Any other text gives '\0', which checkDelimiter refuses: the empty text, two letters, or a
    // full-width comma, which is three bytes in UTF-8. A lone backslash is one character and
    // stands for itself.
    return text == "\\t" ? '\t' : text.size() == 1 ? text[0] : '\0';
}

// Follows the validator convention of CLI11: an empty result accepts the value, any other text is
// the error shown to the user.
std::string checkDelimiter(const std::string& text) {
    const char c = delimiterOf(text);
    // A quote, CR or LF already has a meaning in the CSV output, so as a delimiter it would leave
    // fields and lines impossible to tell apart.
    if (c == '\0' || c == '"' || c == '\r' || c == '\n') {
        return "the delimiter must be one character other than a quote or a line end";
    }
    return {};
}

template <typename Writer>
void writeRows(jet::Table& table, Writer& writer) {
    table.scan([&writer](jet::RowId, std::vector<jet::Value>& values) { writer.write(values); });
    // The writer passes its buffer on only when it is full enough, so without this the last rows
    // would still be waiting in it when the scan ends.
    writer.flush();
}

// Rows are decoded and written as JSON on this many threads, each writing its batches of rows
// in turn, while one more reads the file.
constexpr std::size_t kLanes = 3;

void writeJsonInLanes(jet::Table& table) {
    std::vector<std::unique_ptr<JsonRowWriter>> writers;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        // Each lane has a writer, and so a buffer, of its own and needs no lock to add a row.
        // Output may leave a lane only in batchDone: a writer that wrote whenever its buffer
        // filled could put rows into the middle of another lane's batch, hence Grow.
        writers.push_back(std::make_unique<JsonRowWriter>(stdout, table.columns(),
                                                          JsonRowWriter::WhenFull::Grow));
    }
    table.scanInLanes(
        kLanes,
        {.row = [&writers](std::size_t lane,
                           std::vector<jet::Value>& values) { writers[lane]->write(values); },
         .batchDone = [&writers](std::size_t lane) { writers[lane]->flush(); }});
}

// A server's rows in the order of the table's key.
void exportServerTable(const DatabaseOptions& database, const ExportOptions& options) {
    const ServerReading server(database);
    std::vector<jet::Column> columns;  // outlives the writers, which keep a reference
    // Empty until the scan describes the table, since both constructors need the columns. Only the
    // one for the chosen format is ever filled.
    std::optional<CsvRowWriter> csv;
    std::optional<JsonRowWriter> json;
    server->scan(
        options.table,
        [&](const std::vector<jet::Column>& described) {
            // Must come before the writer is made: the CSV writer puts its header line together
            // from these names in its constructor.
            columns = described;
            if (options.format == "csv") {
                csv.emplace(stdout, columns, options.nullText, delimiterOf(options.delimiter));
            } else {
                json.emplace(stdout, columns);
            }
        },
        [&](std::vector<jet::Value>& values) {
            // Relies on the columns having been described before the first row; the same holds for
            // the flush below when the table has no rows.
            if (csv)
                csv->write(values);
            else
                json->write(values);
        });
    if (csv)
        csv->flush();
    else
        json->flush();
}

}  // namespace

Command addExportCommand(CLI::App& app) {
    auto database = std::make_shared<DatabaseOptions>();
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export", "Write the rows of TABLE in storage order: JSON Lines, or CSV with a header");
    database->addTo(*command);
    command
        ->add_option("TABLE", options->table,
                     "The table: its name, also with blanks, or [its name]")
        ->required();
    command->add_option("--format", options->format, "json (one object a line) or csv (RFC 4180)")
        ->check(CLI::IsMember({"json", "csv"}));
    auto* null =
        command->add_option("--null", options->nullText,
                            "CSV: the text of a NULL (default empty; an empty text is then \"\")");
    auto* delimiter =
        command
            ->add_option("--delimiter", options->delimiter,
                         "CSV: the character between fields (default \",\"; \"\\t\" for a tab)")
            ->check(CLI::Validator([](std::string& text) { return checkDelimiter(text); }, "CHAR"));
    // Runs once the options have been parsed. It counts the uses of the options rather than
    // comparing values, so `--delimiter ,` without `--format csv` is refused although it repeats
    // the default.
    command->callback([options, null, delimiter] {
        if (options->format != "csv" && (null->count() > 0 || delimiter->count() > 0)) {
            throw CLI::ValidationError("--null and --delimiter need --format csv");
        }
    });
    return {command, [database, options] {
                // Unbuffered: the writers hand over 64 KB at a time, which the C library would
                // otherwise split into two writes, copying a part into its own buffer.
                std::setvbuf(stdout, nullptr, _IONBF, 0);
                return runReporting(database->file, [&] {
                    if (database::isServerAddress(database->file)) {
                        exportServerTable(*database, *options);
                        return kExitOk;
                    }
                    const auto db = database->open();
                    // The table belongs to `db`, and the CSV writer keeps a reference to the
                    // table's columns, so `db` is declared first and destroyed last.
                    jet::Table& table = database::tableNamed(*db, options->table);
                    if (options->format == "csv") {
                        CsvRowWriter writer(stdout, table.columns(), options->nullText,
                                            delimiterOf(options->delimiter));
                        writeRows(table, writer);
                    } else {
                        writeJsonInLanes(table);
                    }
                    return kExitOk;
                });
            }};
}

}  // namespace cli
