/*
 * Puts an Access file and a database server behind the same two interfaces, DataConnection and
 * RecordCursor, so that callers need not know which one they work on. Both classes own an object
 * of each kind and hand most calls to the one that active() returns. The query keeps a reference
 * to its connection, so the connection must outlive it.
 */
#pragma once

#include <string>

#include "database/connection.h"
#include "database/data_connection.h"
#include "database/query.h"
#include "database/record_cursor.h"
#include "database/server_connection.h"
#include "database/server_query.h"

namespace database {

// One connection for both kinds of database: a connection string whose Data Source is a
// server's address (server_address.h) goes to the server, any other to the Access engine.
class SwitchingConnection : public DataConnection {
  public:
    SwitchingConnection(LoginPrompt& login, ConnectionOptions access,
                        ServerConnectionOptions server);

    void setConnectionString(const std::string& text) override;
    // The text comes from the side in use, as do the states below; the other side is not asked.
    const std::string& connectionString() const override { return active().connectionString(); }
    bool connected() const override { return active().connected(); }
    void connect() override { active().connect(); }
    void close() override;
    bool readOnly() const override { return active().readOnly(); }
    void armBackup() override { active().armBackup(); }
    void beforeWrite() override { active().beforeWrite(); }
    void beginWriting() override { active().beginWriting(); }

    bool onServer() const { return onServer_; }
    // The concrete connection whichever side is in use: a call made through it goes past the
    // choice in active().
    Connection& access() { return access_; }
    ServerConnection& server() { return server_; }

  private:
    // The const form serves the getters and the other the calls that change state. Both must pick
    // the same side, or connected() would speak of another database than the one connect() opened.
    const DataConnection& active() const;
    DataConnection& active();

    // Both are held by value, so references from access() and server() stay valid for the life of
    // this object, across a switch too.
    Connection access_;
    ServerConnection server_;
    bool onServer_ = false;
};

// The query of a SwitchingConnection: Query on an Access file, ServerQuery on a server.
class SwitchingQuery : public RecordCursor {
  public:
    explicit SwitchingQuery(SwitchingConnection& connection);

    void setSql(const std::string& statement) override;
    const std::string& sql() const override { return active().sql(); }
    void open() override { active().open(); }
    void close() override;
    bool isOpen() const override { return active().isOpen(); }
    int recordCount() const override { return active().recordCount(); }
    // Counts from 1: BatchRun takes recordCount() - recNo() + 1 as the records to do, so at record
    // 3 of 10 it has 8.
    int recNo() const override { return active().recNo(); }
    void edit() override { active().edit(); }
    std::string fieldText(std::string_view column) const override {
        return active().fieldText(column);
    }
    std::optional<std::string> fieldTextOrNull(std::string_view column) const override {
        return active().fieldTextOrNull(column);
    }
    void checkFieldText(std::string_view column, std::string_view text) const override {
        active().checkFieldText(column, text);
    }
    std::u16string fieldUnicodeText(std::string_view column) const override {
        return active().fieldUnicodeText(column);
    }
    void setFieldText(std::string_view column, std::string_view text) override {
        active().setFieldText(column, text);
    }
    void post() override { active().post(); }
    void cancel() override { active().cancel(); }
    void next() override { active().next(); }
    void moveTo(int recNo) override { active().moveTo(recNo); }
    void deleteCurrent() override { active().deleteCurrent(); }
    void flush() override { active().flush(); }
    void saveIfDue() override { active().saveIfDue(); }
    // BatchRun subtracts an earlier reading from a later one, which makes sense only while both
    // come from the same side.
    std::uint64_t postedChanges() const override { return active().postedChanges(); }
    std::uint64_t savedChanges() const override { return active().savedChanges(); }
    int columnCount() const override { return active().columnCount(); }
    std::string columnName(int column) const override { return active().columnName(column); }
    std::string displayText(int row, int column) override {
        return active().displayText(row, column);
    }

  private:
    const RecordCursor& active() const;
    RecordCursor& active();

    // Members are built in the order of declaration, so this reference is set before the two
    // queries are.
    SwitchingConnection& connection_;
    Query access_;
    ServerQuery server_;
};

}  // namespace database
