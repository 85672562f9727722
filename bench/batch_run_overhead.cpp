// What the data-access layer adds to the engine's writes: fills vek with the initials of name
// in two copies of big.mdb, once by the engine's updateRow alone (the codes computed
// beforehand, untimed) and once by the batch run through the connection and the query, as
// `shoupin-cli fill` does. Both write the same values and commit grouped.
// Usage: batch_run_overhead BIG.MDB [WORK_DIR]   (BIG.MDB itself is never written)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "database/batch_run.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/gauge_model.h"
#include "database/query.h"
#include "encoding/codepage936.h"
#include "encoding/initials.h"

namespace {

namespace fs = std::filesystem;

// A copy left over from an earlier run is overwritten, so each timing starts from the original's
// contents. copy_file carries the original's permissions over; adding owner write lets a read-only
// original still give a copy that can be opened for writing.
fs::path freshCopy(const fs::path& original, const fs::path& dir, const char* name) {
    const fs::path copy = dir / name;
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
}

// The steady clock never goes backwards, so a change of the system time during a run cannot
// distort the result.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The codes the batch run writes, in storage order, cut to vek's size.
std::vector<std::u16string> codesOf(const fs::path& file) {
    const auto database = jet::Database::open(file.string(), {});
    jet::Table& table = database->table("ypml");
    const auto name = static_cast<std::size_t>(*table.findColumn("name"));
    const auto vek = static_cast<std::size_t>(*table.findColumn("vek"));
    // The column's size is in bytes and a UTF-16 unit takes two: a size of 40 leaves room for 20.
    const auto characters = static_cast<std::size_t>(table.columns()[vek].size / 2);
    std::vector<std::u16string> codes;
    for (const jet::RowId row : table.rowIds()) {
        // std::get throws std::bad_variant_access for a row whose name holds no text, null
        // included; main then prints the error and returns 1.
        const std::u16string text = std::get<std::u16string>(table.readRow(row)[name]);
        std::u16string code =
            encoding::cp936ToUtf16(encoding::GetInitials(encoding::utf16ToCp936(text)));
        // The minimum matters: resizing to the column's limit alone would pad a shorter code with
        // null characters. With room for 20, a code of 6 stays at 6 and one of 25 is cut to 20.
        code.resize(std::min(code.size(), characters));
        codes.push_back(std::move(code));
    }
    return codes;
}

// The codes must come from codesOf on the same contents: they are matched to the rows by position
// in rowIds, without a bounds check. Opening, the updates, the commit and the release of the
// database at the end of the inner block all fall within the measured time.
double engineAlone(const fs::path& file, const std::vector<std::u16string>& codes) {
    jet::OpenOptions options;
    options.writable = true;
    const auto start = std::chrono::steady_clock::now();
    {
        const auto database = jet::Database::open(file.string(), options);
        jet::Table& table = database->table("ypml");
        const int vek = *table.findColumn("vek");
        std::size_t i = 0;
        for (const jet::RowId row : table.rowIds()) {
            const jet::ColumnChange change{vek, codes[i++]};
            table.updateRow(row, std::span(&change, 1));
        }
        database->commit();
    }
    return secondsSince(start);
}

// Answers the layer's window interfaces without a screen or a user: the file picker gives no file,
// a login returns the offered user with an empty password, and the settings name the same table
// and columns as the engine's side. Messages are collected instead of shown.
struct QuietWindows : database::MessageBox,
                      database::FilePicker,
                      database::LoginPrompt,
                      database::Gauge,
                      database::Panes,
                      database::AboutWindow,
                      database::RunSettings {
    std::string path;
    std::vector<std::string> messages;
    database::GaugeModel gauge;

    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> pickFile(const database::FileDialogSettings&) override {
        return std::nullopt;
    }
    std::optional<database::Credentials> login(const std::string&,
                                               const std::string& user) override {
        return database::Credentials{user, ""};
    }
    void setMaxValue(int value) override { gauge.setMaxValue(value); }
    void setProgress(int value) override { gauge.setProgress(value); }
    void RefreshMainPanes() override {}
    void show() override {}
    std::string databaseFile() const override { return path; }
    void setDatabaseFile(const std::string& text) override { path = text; }
    std::string tableName() const override { return "ypml"; }
    std::string sourceColumn() const override { return "name"; }
    std::string destinationColumn() const override { return "vek"; }
};

double throughTheLayer(const fs::path& file) {
    QuietWindows windows;
    windows.path = file.string();
    database::ConnectionOptions options;
    // A backup would add a file copy to this side's time that engineAlone does not have.
    options.backup = false;
    const auto start = std::chrono::steady_clock::now();
    {
        // Each object is built on ones declared before it; destruction runs in reverse order, so
        // none outlives what it was given.
        database::Connection connection(windows, options);
        database::Query query(connection);
        database::TableSelection selection(connection, query, windows, windows, windows);
        database::BatchRun run(selection, query, connection, windows, windows, windows, windows,
                               windows);
        selection.openTable();
        // Any other outcome becomes an exception, so no time is printed for an incomplete fill.
        if (run.fillFromCurrentRecord() != database::RunOutcome::Completed) {
            throw std::runtime_error("the run did not complete: " + run.lastFailure());
        }
        // Closed inside the timed block, as the commit is in engineAlone.
        connection.close();
    }
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: batch_run_overhead BIG.MDB [WORK_DIR]\n");
        return 2;
    }
    const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    try {
        const fs::path engineCopy = freshCopy(argv[1], dir, "batch_run_overhead_engine.mdb");
        const std::vector<std::u16string> codes = codesOf(engineCopy);
        const double engine = engineAlone(engineCopy, codes);
        const fs::path layerCopy = freshCopy(argv[1], dir, "batch_run_overhead_layer.mdb");
        const double layer = throughTheLayer(layerCopy);
        // The last figure is the layer's time over the engine's: 3 s against 2 s prints 1.50x.
        std::printf("%zu rows: engine alone %.3f s, through the batch run %.3f s (%.2fx)\n",
                    codes.size(), engine, layer, layer / engine);
        // Reached only when both runs succeed. After an exception the copies made so far stay in
        // the directory, and the next run there overwrites them.
        fs::remove(engineCopy);
        fs::remove(layerCopy);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batch_run_overhead: %s\n", e.what());
        return 1;
    }
    return 0;
}
