#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/data_connection.h"
#include "database/ports.h"
#include "jet/database.h"

namespace database {

// Opens a database file; the engine's jet::Database::open, or a fake in tests.
using DatabaseOpener =
    std::function<std::unique_ptr<jet::Database>(const std::string&, const jet::OpenOptions&)>;

struct ConnectionOptions {
    std::string name;             // the connection's name, which the login shows
    std::optional<int> codePage;  // text code page of Jet 3 files instead of the header's
    std::chrono::milliseconds commitInterval{200};
    bool backup = true;     // copy the file beside itself before the first write of each run
    int keepBackups = 10;   // the newest this many backups stay; 0 makes none
    bool readOnly = false;  // read-only (no lock, no writes) whatever the string's Mode says
    DatabaseOpener opener = jet::Database::open;
    // Told what opening did to the file (an interrupted change rolled back); standard error
    // when unset.
    std::function<void(const std::string&)> notice;
};

// Holds a Jet OLE DB connection string and connects through the login prompt. "provider" must
// be Microsoft.Jet.OLEDB.4.0, "Data Source" names the file, "user ID" is the user name the login
// offers, and "Mode" Read opens the file read-only; the other keys of the Jet provider are
// accepted and have no effect here. The typed password goes to the engine as it is.
class Connection : public DataConnection {
  public:
    Connection(LoginPrompt& login, ConnectionOptions options = {});
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Refused with an Error while connected.
    void setConnectionString(const std::string& text) override;
    const std::string& connectionString() const override { return connectionString_; }

    bool connected() const override { return database_ != nullptr; }
    // Shows the login, then opens the file; an Error when cancelled, refused or unopenable.
    // Nothing when already connected.
    void connect() override;
    // Commits what is pending and disconnects; harmless when closed.
    void close() override;

    // The open database; an Error when not connected.
    jet::Database& database();
    bool readOnly() const override { return readOnly_; }

    // How many backups beforeWrite keeps from now on; 0 makes none.
    void setKeptBackups(int keep) { options_.keepBackups = keep; }
    // Asks for a fresh backup copy before the next write (when backups are on).
    void armBackup() override;
    // Called before every write: takes the write lock (jet::Database::beginWriting), then makes
    // the armed backup copy (database/backups.h), keeping the newest keepBackups. An Error when
    // the copy cannot be made, so that nothing is written unsaved.
    void beforeWrite() override;
    void beginWriting() override { database().beginWriting(); }

  private:
    LoginPrompt& login_;
    ConnectionOptions options_;
    std::string connectionString_;
    std::unique_ptr<jet::Database> database_;
    bool readOnly_ = false;
    bool backupArmed_ = false;
};

}  // namespace database
