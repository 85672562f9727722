#pragma once

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "database/data_connection.h"
#include "database/ports.h"
#include "database/server_address.h"
#include "database/server_writes.h"

namespace database {

struct ServerConnectionOptions {
    std::string name;  // the connection's name, which the login shows
    std::chrono::milliseconds commitInterval{200};
    bool readOnly = false;  // no writes
};

// A connection to a database server (PostgreSQL, MariaDB/MySQL, SQL Server through ODBC) or an
// SQLite file, through Qt SQL. The connection string is an address (server_address.h), alone
// or as the Data Source of an OLE DB connection string. The login asks for the password unless
// the address holds one; SQLite asks for none.
//
// Writes run in transactions grouped by time, as the Access engine groups its commits.
class ServerConnection : public DataConnection {
  public:
    ServerConnection(LoginPrompt& login, ServerConnectionOptions options = {});
    ~ServerConnection() override;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    void setConnectionString(const std::string& text) override;
    const std::string& connectionString() const override { return connectionString_; }
    bool connected() const override { return !connectionName_.isEmpty(); }
    void connect() override;
    void close() override;
    bool readOnly() const override { return options_.readOnly; }
    // A server keeps its own backups: there is no file to copy.
    void armBackup() override {}
    void beforeWrite() override {}
    void beginWriting() override {}

    // The open database; an Error when not connected.
    QSqlDatabase database() const;
    // The address without its password, for messages.
    const std::string& shownAddress() const { return shown_; }
    // Called before the connection closes, so that statements on it are dropped first.
    void setBeforeClose(std::function<void()> beforeClose) {
        beforeClose_ = std::move(beforeClose);
    }

    // A record's change, in the open transaction (server_writes.h); an Error with the server's
    // words when it refuses, the changes before the refused one saved.
    void change(RowChange change);
    // Commits the open transaction. When that fails, its changes are lost and an Error says
    // why; the changes saved before stay saved.
    void commit();
    void commitIfDue();
    // Each change alone, so that a refusal is known at its own record (a run that goes on past
    // failing records needs that); else changes go to the server in groups.
    void setImmediateWrites(bool immediate);
    std::uint64_t changesPosted() const { return writes_ ? writes_->posted() : 0; }
    std::uint64_t changesSaved() const { return writes_ ? writes_->saved() : 0; }

  private:
    LoginPrompt& login_;
    ServerConnectionOptions options_;
    std::string connectionString_;
    std::string shown_;
    QString connectionName_;
    std::function<void()> beforeClose_;
    std::optional<ServerWrites> writes_;
    bool immediate_ = false;
};

// The server's own words of a failed operation: its message, else the driver's, else a sentence
// saying that neither gave one.
std::string serverText(const QSqlError& error);

}  // namespace database
