#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace database {

// One record's change: UPDATE <table> SET <columns> = <values> WHERE <key> = <keyValues>
// (names already quoted by the driver), or with no columns, its deletion. The types, one per
// column, are PostgreSQL's arrays of it (ServerTable::arrayType), empty where unknown.
struct RowChange {
    QString table;
    QStringList columns;
    QStringList columnTypes;
    QVariantList values;
    QStringList keyColumns;
    QStringList keyTypes;
    QVariantList keyValues;
};

// The changes of a connection, in transactions grouped by time as the Access engine groups its
// commits. Changes of the same shape wait and go to the server together in one prepared
// statement, on PostgreSQL a thousand as arrays
//   UPDATE t AS w SET d = v.c0 FROM unnest(CAST(? AS keytype[]), CAST(? AS dtype[])) ...
// elsewhere (or for other types) a hundred as
//   UPDATE t SET d = CASE k WHEN ? THEN ? ... ELSE d END WHERE k IN (?, ...)
// so that a record costs no round trip of its own; one at a time ("immediate") each goes alone
// as UPDATE t SET d = ? WHERE k = ?. When the server refuses a group, its records are made again
// one by one: those before the refused one are committed, the refused one and the rest are
// not, and the Error carries the server's words. Changes before it that cannot be made again
// (the connection is lost) fail the next commit and every later change.
class ServerWrites {
  public:
    ServerWrites(std::string shownAddress, std::chrono::milliseconds commitInterval)
        : shown_(std::move(shownAddress)), commitInterval_(commitInterval) {}

    void setImmediate(bool immediate) { immediate_ = immediate; }

    void change(QSqlDatabase db, RowChange change);
    // Sends what waits and commits; an Error when the server refuses.
    void commit(QSqlDatabase db);
    void commitIfDue(QSqlDatabase db);
    // Drops the prepared statements: before the connection closes.
    void forgetStatements() { prepared_.clear(); }

    std::uint64_t posted() const { return posted_; }
    std::uint64_t saved() const { return saved_; }

  private:
    void begin(QSqlDatabase& db);
    void send(QSqlDatabase& db);
    void sendGroup(QSqlDatabase& db, std::size_t from, std::size_t to);
    QSqlQuery* statement(QSqlDatabase& db, const QString& sql, std::string& refusal);
    void saveBeforeRefusal(QSqlDatabase& db, const std::string& reason);

    std::string shown_;
    std::chrono::milliseconds commitInterval_;
    bool immediate_ = false;
    bool inTransaction_ = false;
    std::chrono::steady_clock::time_point transactionStart_;
    std::vector<RowChange> sent_;     // in the open transaction, sent
    std::vector<RowChange> waiting_;  // in the open transaction, not sent yet
    QSet<QString> waitingKeys_;       // a record twice in one statement would take one value
    std::map<QString, QSqlQuery> prepared_;
    // Why changes posted before a refused one could not be saved again (a lost connection).
    std::optional<std::string> lost_;
    std::uint64_t posted_ = 0;
    std::uint64_t saved_ = 0;
};

}  // namespace database
