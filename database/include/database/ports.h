#pragma once

#include <optional>
#include <string>

// What the table selection and the batch run need of the windows around them. The desktop
// program implements these with Qt, the command line with the terminal, tests with fakes.
// All text is UTF-8.
namespace database {

class MessageBox {
  public:
    virtual ~MessageBox() = default;
    // A modal message with one OK button; returns when it is closed. A carriage return
    // (byte 13) in the text starts a new line.
    virtual void showMessage(const std::string& text) = 0;
    // A failed record's message, with the engine's reason for whoever wants to know more (a
    // window's details); a terminal shows the message alone.
    virtual void showFailure(const std::string& text, const std::string& reason) {
        (void)reason;
        showMessage(text);
    }
};

// The open-file dialog's settings, set afresh on every press of the file button.
struct FileDialogSettings {
    std::string defaultExt;  // ".mdb"
    std::string filter;      // entries "title|pattern", joined by '|'; the first one selected
    std::string title;
};

class FilePicker {
  public:
    virtual ~FilePicker() = default;
    // The chosen file's full path (which need not exist), or nothing when cancelled.
    virtual std::optional<std::string> pickFile(const FileDialogSettings& settings) = 0;
};

struct Credentials {
    std::string user;
    std::string password;
};

class LoginPrompt {
  public:
    virtual ~LoginPrompt() = default;
    // The "Database Login" dialog: shows the connection's name and offers the user name;
    // nothing when cancelled.
    virtual std::optional<Credentials> login(const std::string& connectionName,
                                             const std::string& userName) = 0;
};

// The progress gauge; its minimum stays 0. Implementations keep the rules of GaugeModel.
class Gauge {
  public:
    virtual ~Gauge() = default;
    // Refused with an Error below the minimum.
    virtual void setMaxValue(int value) = 0;
    virtual void setProgress(int value) = 0;
};

// The main window's three web panes.
class Panes {
  public:
    virtual ~Panes() = default;
    // Sends the panes to their pages and returns without waiting for them.
    virtual void RefreshMainPanes() = 0;
};

class AboutWindow {
  public:
    virtual ~AboutWindow() = default;
    // Shows the window without waiting, or brings it to the front.
    virtual void show() = 0;
};

// Whether the user asked a running batch to stop (a signal, the main window closed); asked
// between records.
class StopRequest {
  public:
    virtual ~StopRequest() = default;
    virtual bool stopRequested() = 0;
};

// What the user set for a table opening and a run: the database file, the table and the
// source and destination columns. Read when needed, never cached.
class RunSettings {
  public:
    virtual ~RunSettings() = default;
    virtual std::string databaseFile() const = 0;
    virtual void setDatabaseFile(const std::string& text) = 0;
    virtual std::string tableName() const = 0;
    virtual std::string sourceColumn() const = 0;
    virtual std::string destinationColumn() const = 0;
};

}  // namespace database
