/*
 * Fills one column of a table with codes made from another, from a chosen record to the last. The
 * options are checked before any database is touched; then a connection and a cursor, for a server
 * or for an Access file, go to a TableSelection and a BatchRun that work the same way on both. The
 * order matters from there: open the table, move the cursor to the start record, lock an Access
 * file, run, close. The outcome and the number of skipped records decide the exit code.
 */
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "accurate_options.h"
#include "backup_options.h"
#include "commands.h"
#include "database/batch_run.h"
#include "database/connection.h"
#include "database/messages.h"
#include "database/query.h"
#include "database/select_statement.h"
#include "database/server_address.h"
#include "database/table_selection.h"
#include "database_options.h"
#include "run_listing.h"
#include "server_support.h"
#include "stop_signals.h"
#include "terminal_ports.h"

namespace cli {
namespace {

// The parser writes into one shared instance and fill reads it afterwards; the values set here are
// what an omitted option leaves.
struct FillOptions {
    DatabaseOptions database;
    std::string table;
    std::string source;
    std::string destination;
    // Kept as text, so that recordNumber decides what counts as a number and fill words the error.
    std::string from = "1";
    BackupOptions backup;
    bool dryRun = false;
    std::string format = "tsv";
    bool onlyEmpty = false;
    bool keepGoing = false;
    std::string report;
    AccurateFlags accurate;
};

// The table or statement as the run will open it, refused before anything is opened.
void checkStatement(const std::string& table) {
    if (table.empty()) return;  // the run itself asks for a name
    try {
        // The parsed statement is thrown away; only whether parsing fails matters. "T order by C"
        // is tested as "select * from T order by C".
        database::parseSelectStatement("select * from " + table);
    } catch (const std::exception& error) {
        throw UsageError(std::string("--table: ") + error.what());
    }
}

// A record number: digits only, 1 or more.
std::optional<int> recordNumber(const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use, so "12x" reads as 12 and is caught by
    // the check on `end`. An empty text, "+5" and a number too large for int come back as errors,
    // and "0" and "-3" fail the last test.
    if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
    return number;
}

// The line scripts look for after an interruption: the same words every time.
void reportStopped(const database::SavedRecords& saved) {
    // With first 101 and count 50, the last saved record is 150 and the run resumes at 151. With
    // count 0 the resume number is `first` itself.
    const int last = saved.first + saved.count - 1;
    std::cerr << "stopped: " << saved.count << " records saved (" << saved.first << "–" << last
              << "); resume with --from " << last + 1 << '\n';
}

// A failure leaves here either as an exception, which runReporting turns into a message and an
// exit code, or as a returned code.
int fill(const FillOptions& options) {
    const std::string& file = options.database.file;
    const std::optional<int> from = recordNumber(options.from);
    if (!from) {
        throw UsageError("--from takes a record number, 1 or more, not \"" + options.from + "\"");
    }
    checkStatement(options.table);
    // A bad word list stops the run before the database is touched.
    std::shared_ptr<const encoding::AccurateInitials> accurate;
    try {
        accurate = options.accurate.encoder();
    } catch (const std::exception& error) {
        // Rethrown as a UsageError so that a bad overrides file ends with exit code 2 instead of
        // the general 1.
        throw UsageError(error.what());
    }
    std::ofstream report;
    if (!options.report.empty()) {
        // Opening empties a report left by an earlier run at once, even if the table then turns
        // out not to open. A path that cannot be written stops the run before any record changes.
        report.open(options.report, std::ios::binary | std::ios::trunc);
        if (!report) throw CannotOpen("cannot write the report " + options.report);
    }

    CommandLineLogin login(options.database.givenPassword());
    CommandLineSettings settings;
    settings.file = file;
    settings.table = options.table;
    settings.source = options.source;
    settings.destination = options.destination;
    TerminalProgress progress(std::cerr, isatty(STDERR_FILENO) != 0);
    // A dry run keeps standard output for its listing.
    TerminalMessages messages(options.dryRun ? std::cerr : std::cout, progress);
    NoWindows none;

    database::ConnectionOptions connectionOptions;
    connectionOptions.codePage = options.database.givenCodePage();
    // `--no-backup` makes copiesToKeep 0 and so turns the backup off here; the plain N in
    // keepBackups then has no backup to apply to. A dry run makes none whatever the flags say.
    connectionOptions.backup = options.backup.copiesToKeep() > 0 && !options.dryRun;
    connectionOptions.keepBackups = options.backup.keep;
    connectionOptions.readOnly = options.dryRun;
    connectionOptions.notice = [&file](const std::string& note) {
        std::cerr << errorLine(file, note) << '\n';
    };
    const bool onServer = database::isServerAddress(file);
    // Going on past a refused record needs each refusal at its own record.
    ServerRun server =
        onServer ? serverSupport().run(login, options.dryRun, options.keepGoing) : ServerRun{};
    // Filled only for an Access file; on a server both stay empty and the references below bind to
    // the pair in `server`. The query is built on the connection, so it is declared after it and
    // destroyed before it.
    std::optional<database::Connection> access;
    std::optional<database::Query> accessQuery;
    if (!onServer) {
        access.emplace(login, connectionOptions);
        accessQuery.emplace(*access);
    }
    // From here on the selection and the run see only these two interfaces, and the objects behind
    // them must live until the function ends.
    database::DataConnection& connection = onServer ? *server.connection : *access;
    database::RecordCursor& query = onServer ? *server.query : *accessQuery;
    database::TableSelection selection(connection, query, settings, messages, none);
    database::BatchRun run(selection, query, connection, settings, messages, progress, none, none);
    // A null pointer stands for an output that was not asked for. The format matters only with a
    // dry run, which the parser requires for `--format`.
    RunListing listing(
        options.dryRun ? &std::cout : nullptr,
        options.format == "json" ? RunListing::Format::Json : RunListing::Format::Tsv,
        report.is_open() ? &report : nullptr);
    run.setOptions({options.dryRun, options.onlyEmpty, options.keepGoing}, &listing);
    // Without `--accurate` the encoder is null and the run keeps its own rule. The function holds
    // a share of the encoder, which therefore lives as long as the run may call it.
    if (accurate) {
        run.setCodeFunction(
            [accurate](std::u16string_view source) { return accurate->of(source); });
    }

    selection.clear();
    selection.openTable();
    // openTable returns nothing that is used here; success is read from the selection afterwards,
    // and the reason for a failure from lastOpenError.
    if (!selection.tableOpened()) {
        if (options.table.empty()) return kExitUsage;
        std::cerr << errorLine(file, selection.lastOpenError()) << '\n';
        // A live connection means that the file opened and only the table or a name failed, which
        // is code 1; otherwise the file itself could not be opened, code 3.
        return connection.connected() ? kExitFailed : kExitCannotOpen;
    }
    // Record 1 is where every table starts, an empty one too.
    if (*from > 1 && *from > query.recordCount()) {
        throw UsageError("--from " + std::to_string(*from) + " is past the last record, " +
                         std::to_string(query.recordCount()));
    }
    // The run starts wherever the cursor stands, so the move has to come before it, and after the
    // range check: of 120 records, 120 is accepted and 121 refused.
    if (*from != 1) query.moveTo(*from);
    // A server locks its own rows; an Access file is locked for the whole run.
    if (!options.dryRun && !onServer) lockForWriting(access->database());
    database::RunOutcome outcome;
    {
        StopSignals signals;
        run.setStopRequest(&signals);
        outcome = run.fillFromCurrentRecord();
        // Closed before any result is reported, whether the run completed, failed or was stopped.
        connection.close();
        if (outcome == database::RunOutcome::Stopped) {
            // Progress shares standard error with the line that follows, so it is finished first
            // and the line scripts look for stands by itself.
            progress.finish();
            reportStopped(run.lastSaved());
            run.setStopRequest(nullptr);
            // The shell's convention for a process ended by a signal: SIGINT, number 2, gives 130.
            return 128 + signals.received();
        }
    }
    const database::RunCounts& counts = run.counts();
    // The listing or closing message may still sit in the buffer of standard output; flushed now,
    // it appears before the counts when both streams go to one terminal.
    std::cout.flush();
    std::cerr << "filled " << counts.filled << ", unchanged " << counts.unchanged << ", skipped "
              << counts.skipped << '\n';
    if (outcome == database::RunOutcome::RecordFailed ||
        outcome == database::RunOutcome::BackupFailed || outcome == database::RunOutcome::Locked) {
        std::cerr << errorLine(file, run.lastFailure()) << '\n';
        return kExitFailed;
    }
    // A run that went through to the end still reports failure if it left records out: 98 filled
    // and 2 skipped gives code 1.
    return counts.skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace

Command addFillCommand(CLI::App& app) {
    auto options = std::make_shared<FillOptions>();
    CLI::App* command = app.add_subcommand(
        "fill",
        "Fill a column with the first-letter pinyin code of another, from a record to the last");
    options->database.addTo(*command);
    command
        ->add_option("--table", options->table,
                     "The table (its name, also with blanks, or [its name]), optionally followed "
                     "by \"where CONDITION\" and \"order by COLUMN [asc|desc], ...\"")
        ->required();
    command->add_option("--source", options->source, "The column of Chinese text")->required();
    command->add_option("--dest", options->destination, "The column that receives the code")
        ->required();
    command->add_option("--from", options->from, "Start at this record (1 = the first)");
    options->backup.addTo(*command);
    auto* dryRun = command->add_flag(
        "--dry-run", options->dryRun,
        "Write nothing (no backup, no lock); list each record that would change: record, "
        "source, old code, new code");
    // `needs` makes the parser refuse `--format` without `--dry-run`, even when it names the
    // default.
    command
        ->add_option("--format", options->format, "The --dry-run listing: tsv or json (JSON Lines)")
        ->check(CLI::IsMember({"tsv", "json"}))
        ->needs(dryRun);
    command->add_flag("--only-empty", options->onlyEmpty,
                      "Fill only records whose destination is NULL or empty");
    auto* keepGoing = command->add_flag(
        "--keep-going", options->keepGoing,
        "Skip a record that fails (NULL source, refused value, duplicate key) and go on");
    // Since the parser refuses `--report` without `--keep-going`, fill can open the report without
    // looking at keepGoing.
    command
        ->add_option(
            "--report", options->report,
            "With --keep-going: write each skipped record to this CSV file (record,reason)")
        ->needs(keepGoing);
    options->accurate.addTo(*command);
    command->footer(
        "Exit status: 0 the run completed, 1 a record failed or was skipped (or the table or "
        "a name is not in the file), 2 a usage error (a refused --table statement, an empty "
        "table name, --from past the last record), 3 the file cannot be opened. The closing "
        "message goes to standard output; progress, the counts (filled, unchanged, skipped) and "
        "errors (\"shoupin-cli: FILE: message\") to standard error.");
    // Parsing only stores the values; the checks in fill, and everything that touches a file, wait
    // until this action is run.
    return {command, [options] {
                return runReporting(options->database.file, [&] { return fill(*options); });
            }};
}

}  // namespace cli
