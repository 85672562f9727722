/*
 * Pairs an Access connection with a server connection and sends work to one of them, chosen from
 * the connection string. Each query likewise holds a cursor for both sides and asks its connection
 * which one is current, so the string decides for the queries too.
 */
#include "database/switching_connection.h"

#include "database/connection_string.h"
#include "database/error.h"
#include "database/server_address.h"

namespace database {
namespace {

// Accepts a bare server address, or a full connection string whose data source is one.
bool namesServer(const std::string& connectionString) {
    if (isServerAddress(connectionString)) return true;
    try {
        return isServerAddress(parseConnectionString(connectionString).value("data source"));
    } catch (const Error&) {
        return false;  // the Access connection refuses it in its own words
    }
}

}  // namespace

SwitchingConnection::SwitchingConnection(LoginPrompt& login, ConnectionOptions access,
                                         ServerConnectionOptions server)
    : access_(login, std::move(access)), server_(login, std::move(server)) {}

const DataConnection& SwitchingConnection::active() const {
    if (onServer_) return server_;
    return access_;
}

DataConnection& SwitchingConnection::active() {
    if (onServer_) return server_;
    return access_;
}

void SwitchingConnection::setConnectionString(const std::string& text) {
    if (connected()) throw Error("the connection string cannot change while connected");
    // Must come before active(), which reads this flag to pick the side that receives the text.
    onServer_ = namesServer(text);
    active().setConnectionString(text);
}

void SwitchingConnection::close() {
    access_.close();
    server_.close();
}

SwitchingQuery::SwitchingQuery(SwitchingConnection& connection)
    : connection_(connection), access_(connection.access()), server_(connection.server()) {}

const RecordCursor& SwitchingQuery::active() const {
    if (connection_.onServer()) return server_;
    return access_;
}

RecordCursor& SwitchingQuery::active() {
    if (connection_.onServer()) return server_;
    return access_;
}

// Both cursors get the statement, so it is still there if the connection changes sides afterwards.
void SwitchingQuery::setSql(const std::string& statement) {
    access_.setSql(statement);
    server_.setSql(statement);
}

// Closes both, whichever side is current now.
void SwitchingQuery::close() {
    access_.close();
    server_.close();
}

}  // namespace database
