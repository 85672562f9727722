#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace database {

class RecordFilter;

// One table of a database server as the batch run sees it: its columns, described as the
// engine describes an Access table's so that filters and writers take them alike, the
// declared length of its text columns in characters, and the key that orders its records.
// Names go into SQL only through the driver's quoting.
class ServerTable {
  public:
    // The table of the name a user typed, regardless of letter case; an Error naming the
    // nearest tables when there is none.
    static ServerTable describe(QSqlDatabase db, std::string_view name);

    const std::string& name() const { return name_; }
    const std::vector<jet::Column>& columns() const { return columns_; }
    // The columns of the primary key (or else of a unique index over columns that cannot be
    // NULL), by position; empty when the table has neither.
    const std::vector<int>& key() const { return key_; }
    // The declared length of a text column in characters; nothing when it has none.
    std::optional<int> textLength(int column) const { return lengths_.at(column); }

    QString quotedName() const { return quotedName_; }
    QString quotedColumn(int column) const { return quotedColumns_.at(column); }
    // PostgreSQL: the quoted name of an array of the column's type, where its values travel
    // exactly as text (integers, text); empty otherwise.
    QString arrayType(int column) const { return arrayTypes_.at(column); }
    // "c1, c2, ..." of every column.
    QString selectList() const;

  private:
    std::string name_;
    QString quotedName_;
    std::vector<jet::Column> columns_;
    std::vector<QString> quotedColumns_;
    std::vector<QString> arrayTypes_;
    std::vector<std::optional<int>> lengths_;
    std::vector<int> key_;
};

// The user tables of the database, by their names.
std::vector<std::string> serverTableNames(QSqlDatabase db);

// A server's value as the engine's, for the column described by ServerTable.
jet::Value engineValue(const QVariant& value, const jet::Column& column);

using ServerRow = std::vector<QVariant>;

// The table's records in the order of its key, read a page at a time (the table is never held
// whole), optionally only those a filter accepts.
class KeyOrderReader {
  public:
    KeyOrderReader(QSqlDatabase db, const ServerTable& table, const RecordFilter* filter,
                   std::size_t pageSize);
    // The page after the last one read (the first after a restart); empty at the end.
    std::vector<ServerRow> nextPage();
    // The page of records from `offset` on (0-based, in key order, no filter); the next pages
    // follow it.
    std::vector<ServerRow> pageAt(std::size_t offset);
    void restart();
    // The records that the filter accepts, counted page by page.
    std::size_t count();

  private:
    std::vector<ServerRow> read(const QString& sql, const std::vector<QVariant>& values);
    QString pagedSelect(const QString& where, bool offset) const;

    QSqlDatabase db_;
    const ServerTable& table_;
    const RecordFilter* filter_;
    std::size_t pageSize_;
    std::optional<ServerRow> lastKey_;
    bool ended_ = false;
};

}  // namespace database
