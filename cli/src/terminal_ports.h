#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "database/gauge_model.h"
#include "database/ports.h"

// The windows' ports on a terminal: messages on standard output, progress on standard error,
// the login from an option, standard input or a prompt.
namespace cli {

// A bar redrawn in place on a terminal; elsewhere a plain line every ten percent.
class TerminalProgress : public database::Gauge {
  public:
    TerminalProgress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
    void setMaxValue(int value) override;
    void setProgress(int value) override;
    // Ends the bar's line, so that what follows starts on a fresh one.
    void finish();

  private:
    void draw();

    std::ostream& err_;
    bool terminal_;
    bool drawn_ = false;
    int lastLine_ = -1;
    database::GaugeModel model_;
};

// Each message on its own lines, below the progress bar: a carriage return starts a new line,
// as in a message box.
class TerminalMessages : public database::MessageBox {
  public:
    TerminalMessages(std::ostream& out, TerminalProgress& progress)
        : out_(out), progress_(progress) {}
    void showMessage(const std::string& text) override;

  private:
    std::ostream& out_;
    TerminalProgress& progress_;
};

// The password given on the command line, else asked for on a terminal without echo, else
// empty (a database without password).
class CommandLineLogin : public database::LoginPrompt {
  public:
    explicit CommandLineLogin(std::optional<std::string> password)
        : password_(std::move(password)) {}
    std::optional<database::Credentials> login(const std::string& connectionName,
                                               const std::string& userName) override;

  private:
    std::optional<std::string> password_;
};

// The run's settings, from the command line.
struct CommandLineSettings : database::RunSettings {
    std::string file, table, source, destination;
    std::string databaseFile() const override { return file; }
    void setDatabaseFile(const std::string& text) override { file = text; }
    std::string tableName() const override { return table; }
    std::string sourceColumn() const override { return source; }
    std::string destinationColumn() const override { return destination; }
};

// Windows a command line has not: no panes, no About window, no file dialog.
struct NoWindows : database::Panes, database::AboutWindow, database::FilePicker {
    void RefreshMainPanes() override {}
    void show() override {}
    std::optional<std::string> pickFile(const database::FileDialogSettings&) override {
        return std::nullopt;
    }
};

// The first line of standard input, without its line end.
std::string readPasswordLine(std::istream& in);

}  // namespace cli
