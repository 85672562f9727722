#include <unistd.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "accurate_options.h"
#include "commands.h"
#include "database/backups.h"
#include "database/batch_run.h"
#include "database/connection.h"
#include "database/messages.h"
#include "database/query.h"
#include "database/table_selection.h"
#include "stop_signals.h"
#include "terminal_ports.h"

namespace cli {
namespace {

constexpr int kExitRecordFailed = 1;
constexpr int kExitNotOpened = 2;

struct FillOptions {
    std::string file;
    std::string table;
    std::string source;
    std::string destination;
    std::string from = "1";
    std::optional<std::string> password;
    bool passwordStdin = false;
    bool noBackup = false;
    int keepBackups = database::kDefaultKeptBackups;
    std::optional<int> codePage;
    AccurateFlags accurate;
};

// A record number: digits only, 1 or more.
std::optional<int> recordNumber(const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
    return number;
}

// The line scripts look for after an interruption: the same words every time.
void reportStopped(const database::SavedRecords& saved) {
    const int last = saved.first + saved.count - 1;
    std::cerr << "stopped: " << saved.count << " records saved (" << saved.first << "–" << last
              << "); resume with --from " << last + 1 << '\n';
}

int fill(const FillOptions& options) {
    const std::optional<int> from = recordNumber(options.from);
    if (!from) {
        std::cerr << "shoupin-cli fill: --from takes a record number, 1 or more, not \""
                  << options.from << "\"\n";
        return kExitUsage;
    }
    // A bad word list stops the run before the database is touched.
    std::shared_ptr<const encoding::AccurateInitials> accurate;
    try {
        accurate = options.accurate.encoder();
    } catch (const std::exception& error) {
        std::cerr << "shoupin-cli fill: " << error.what() << '\n';
        return kExitUsage;
    }
    std::optional<std::string> password = options.password;
    if (options.passwordStdin) password = readPasswordLine(std::cin);

    CommandLineLogin login(password);
    CommandLineSettings settings;
    settings.file = options.file;
    settings.table = options.table;
    settings.source = options.source;
    settings.destination = options.destination;
    TerminalProgress progress(std::cerr, isatty(STDERR_FILENO) != 0);
    TerminalMessages messages(std::cout, progress);
    NoWindows none;

    database::ConnectionOptions connectionOptions;
    connectionOptions.codePage = options.codePage;
    connectionOptions.backup = !options.noBackup;
    connectionOptions.keepBackups = options.keepBackups;
    database::Connection connection(login, connectionOptions);
    database::Query query(connection);
    database::TableSelection selection(connection, query, settings, messages, none);
    database::BatchRun run(selection, query, connection, settings, messages, progress, none, none);
    if (accurate) {
        run.setCodeFunction(
            [accurate](std::u16string_view source) { return accurate->of(source); });
    }

    selection.clear();
    selection.openTable();
    if (!selection.tableOpened()) {
        if (!selection.lastOpenError().empty()) std::cerr << selection.lastOpenError() << '\n';
        return kExitNotOpened;
    }
    // Record 1 is where every table starts, an empty one too.
    if (*from > 1 && *from > query.recordCount()) {
        std::cerr << "shoupin-cli fill: --from " << *from << " is past the last record, "
                  << query.recordCount() << '\n';
        return kExitUsage;
    }
    if (*from != 1) query.moveTo(*from);
    database::RunOutcome outcome;
    {
        StopSignals signals;
        run.setStopRequest(&signals);
        outcome = run.fillFromCurrentRecord();
        connection.close();
        if (outcome == database::RunOutcome::Stopped) {
            progress.finish();
            reportStopped(run.lastSaved());
            run.setStopRequest(nullptr);
            return 128 + signals.received();
        }
    }
    if (outcome == database::RunOutcome::RecordFailed ||
        outcome == database::RunOutcome::BackupFailed) {
        std::cerr << run.lastFailure() << '\n';
        return kExitRecordFailed;
    }
    return kExitOk;
}

int runGuarded(const FillOptions& options) {
    try {
        return fill(options);
    } catch (const std::exception& error) {
        std::cerr << "shoupin-cli fill: " << error.what() << '\n';
        return kExitRecordFailed;
    }
}

}  // namespace

Command addFillCommand(CLI::App& app) {
    auto options = std::make_shared<FillOptions>();
    CLI::App* command = app.add_subcommand(
        "fill",
        "Fill a column with the first-letter pinyin code of another, from a record to the last");
    command->add_option("FILE", options->file, "The Access database (.mdb)")->required();
    command->add_option("--table", options->table, "The table")->required();
    command->add_option("--source", options->source, "The column of Chinese text")->required();
    command->add_option("--dest", options->destination, "The column that receives the code")
        ->required();
    command->add_option("--from", options->from, "Start at this record (1 = the first)");
    auto* password = command->add_option("--password", options->password, "The database password");
    command
        ->add_flag("--password-stdin", options->passwordStdin,
                   "Read the password from the first line of standard input")
        ->excludes(password);
    command
        ->add_option("--keep-backups", options->keepBackups,
                     "Copy the file to FILE.YYYYMMDD-HHMMSS.bak before writing and keep the "
                     "newest N such copies (default 10; 0 makes none)")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--no-backup", options->noBackup, "The same as --keep-backups 0");
    command
        ->add_option("--codepage", options->codePage,
                     "Code page of an Access 97 file's text, instead of the one it names")
        ->check(CLI::Range(1, 65535));
    options->accurate.addTo(*command);
    command->footer(
        "Exit status: 0 the run completed, 1 a record failed, 2 the table could not be opened "
        "(or --from is past its last record).");
    return {command, [options] { return runGuarded(*options); }};
}

}  // namespace cli
