/*
 * Describes a server table and reads its records in pages, hiding the differences between
 * PostgreSQL, MySQL, SQLite and ODBC sources. ServerTable::describe joins what Qt's drivers report
 * with what the catalogs say about lengths, NULLs, types and keys. KeyOrderReader builds its
 * selects from that description and goes through the table in key order, either from the last key
 * read or from an offset. engineValue turns the driver's values into the engine's types, both for
 * the filter here and for callers that show fields.
 */
#include "database/server_table.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <set>

#include "database/error.h"
#include "database/name_suggestions.h"
#include "database/record_condition.h"
#include "database/server_connection.h"
#include "jet/value_text.h"

namespace database {
namespace {

std::vector<std::string> namesOf(const QStringList& list) {
    std::vector<std::string> names;
    for (const QString& name : list) names.push_back(name.toStdString());
    return names;
}

// Chooses the engine type from the type of the driver's value. textLength matters for text alone:
// a positive length gives Text, anything else Memo, so varchar(10) becomes Text and a text column
// of no known length becomes Memo.
jet::ColumnType engineType(const QSqlField& field, int textLength) {
    switch (field.metaType().id()) {
        case QMetaType::Bool:
            return jet::ColumnType::Boolean;
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
            return jet::ColumnType::Long;
        // An unsigned 32-bit number can reach 4294967295, which does not fit the signed 32-bit
        // Long.
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return jet::ColumnType::BigInt;
        case QMetaType::Float:
        case QMetaType::Double:
            return jet::ColumnType::Double;
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return jet::ColumnType::DateTime;
        case QMetaType::QByteArray:
            return jet::ColumnType::Binary;
        default:
            // Text, and whatever a driver gives as text (decimals, identifiers, JSON).
            return textLength > 0 ? jet::ColumnType::Text : jet::ColumnType::Memo;
    }
}

// What the catalog says of the columns where Qt's drivers say too little: the declared length
// in characters of text columns (SQLite's driver gives none, MySQL's gives bytes), which
// columns cannot be NULL (a result's description does not say) and PostgreSQL's names of the
// built-in types. The table name is a parameter.
struct CatalogFacts {
    // Keyed by column name. A column missing from lengths falls back to the length the driver
    // gives, and one missing from builtinTypes gets an empty array type.
    std::map<std::string, int> lengths;
    std::set<std::string> notNull;
    std::map<std::string, QString> builtinTypes;
};

// The types whose values Qt gives as exactly the text PostgreSQL reads back.
bool exactAsText(const QString& type) {
    // describe() writes an array type name for these types and leaves it empty for all others.
    static const QStringList types = {QStringLiteral("int2"),    QStringLiteral("int4"),
                                      QStringLiteral("int8"),    QStringLiteral("text"),
                                      QStringLiteral("varchar"), QStringLiteral("bpchar")};
    return types.contains(type);
}

// Each query returns name, length and NOT NULL flag in that order, and PostgreSQL's adds the type
// name, so one loop can read all three. Another kind of server, or a query that fails, gives empty
// facts, and describe() then relies on the driver alone.
CatalogFacts catalogFacts(QSqlDatabase db, const std::string& table, const QString& quotedName) {
    CatalogFacts facts;
    QSqlQuery query(db);
    const QSqlDriver::DbmsType type = db.driver()->dbmsType();
    if (type == QSqlDriver::MySqlServer) {
        // DATABASE() limits the search to the current database, since another one on the same
        // server may have a table of the same name.
        query.prepare(QStringLiteral(
            "SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE = 'NO' "
            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
        query.addBindValue(QString::fromStdString(table));
    } else if (type == QSqlDriver::PostgreSQL) {
        // The length is NULL here, so the driver's own length is used. The condition on pg_catalog
        // sits in the LEFT JOIN, so a column of a type from another schema still gives a row, with
        // a NULL type name. to_regclass reads its argument as an identifier, which is why the
        // quoted name is passed.
        query.prepare(
            QStringLiteral("SELECT a.attname, NULL, a.attnotnull, t.typname FROM pg_attribute a "
                           "LEFT JOIN pg_type t ON t.oid = a.atttypid "
                           "AND t.typnamespace = 'pg_catalog'::regnamespace "
                           "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0"));
        query.addBindValue(quotedName);
    } else if (type == QSqlDriver::SQLite) {
        query.prepare(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"));
        query.addBindValue(QString::fromStdString(table));
    } else {
        return facts;
    }
    if (!query.exec()) return facts;
    // SQLite keeps the declared type as written: "varchar(10)", "NVARCHAR (10)".
    static const QRegularExpression sized(QStringLiteral("char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    while (query.next()) {
        const std::string name = query.value(0).toString().toStdString();
        const QVariant length = query.value(1);
        if (query.value(2).toBool()) facts.notNull.insert(name);
        if (type == QSqlDriver::PostgreSQL && !query.value(3).isNull()) {
            facts.builtinTypes[name] = query.value(3).toString();
        }
        // The NOT NULL flag and type name are stored above this line because PostgreSQL's rows all
        // have a NULL length and stop here.
        if (length.isNull()) continue;
        if (type == QSqlDriver::SQLite) {
            // "varchar(10)" gives 10. "TEXT" and "decimal(10,2)" do not match, and their columns
            // get no entry.
            const QRegularExpressionMatch match = sized.match(length.toString());
            if (match.hasMatch()) facts.lengths[name] = match.captured(1).toInt();
        } else {
            facts.lengths[name] = length.toInt();
        }
    }
    return facts;
}

// The columns of the key that orders the records, by name: the primary key, else the first
// unique index over columns that cannot be NULL. The catalogs are asked with the table's name
// as a parameter; Qt's own primaryIndex serves where it quotes the name itself.
std::vector<std::string> keyColumns(QSqlDatabase db, const std::string& table,
                                    const QString& quotedName) {
    // PostgreSQL and MySQL are asked by catalog query, other servers through Qt's primaryIndex,
    // and SQLite by a further query when that finds nothing. An empty result means that no usable
    // key was found; ServerQuery::open refuses such a table.
    QSqlQuery query(db);
    const QSqlDriver::DbmsType type = db.driver()->dbmsType();
    if (type == QSqlDriver::PostgreSQL) {
        // Partial indexes and indexes over expressions are left out, because they do not make
        // plain column values unique across the whole table. Indexes with a column that may be
        // NULL are left out too. The primary key sorts first, and k.n keeps the columns in index
        // order.
        query.prepare(QStringLiteral(
            "SELECT i.indexrelid, a.attname FROM pg_index i "
            "JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) ON true "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
            "WHERE i.indrelid = to_regclass(?) AND i.indisunique AND i.indpred IS NULL "
            "AND i.indexprs IS NULL AND NOT EXISTS (SELECT 1 FROM pg_attribute b "
            "WHERE b.attrelid = i.indrelid AND b.attnum = ANY(i.indkey) AND NOT b.attnotnull) "
            "ORDER BY i.indisprimary DESC, i.indexrelid, k.n"));
        query.addBindValue(quotedName);
    } else if (type == QSqlDriver::MySqlServer) {
        // STATISTICS has one row per index column, so the subquery drops an index as a whole when
        // one of its columns may be NULL. The comparison with 'PRIMARY' is 1 or 0, and DESC puts
        // the primary key first.
        query.prepare(QStringLiteral(
            "SELECT s.INDEX_NAME, s.COLUMN_NAME FROM information_schema.STATISTICS s "
            "WHERE s.TABLE_SCHEMA = DATABASE() AND s.TABLE_NAME = ? AND s.NON_UNIQUE = 0 "
            "AND s.INDEX_NAME NOT IN (SELECT t.INDEX_NAME FROM information_schema.STATISTICS t "
            "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_NAME = s.TABLE_NAME AND t.NULLABLE = "
            "'YES') ORDER BY s.INDEX_NAME = 'PRIMARY' DESC, s.INDEX_NAME, s.SEQ_IN_INDEX"));
        query.addBindValue(QString::fromStdString(table));
    } else {
        std::vector<std::string> columns;
        const QSqlIndex primary = db.primaryIndex(QString::fromStdString(table));
        for (int i = 0; i < primary.count(); ++i) {
            columns.push_back(primary.fieldName(i).toStdString());
        }
        // SQLite goes on to look for a unique index when there is no primary key; the other
        // servers that come here return what the driver found, even if that is nothing.
        if (!columns.empty() || type != QSqlDriver::SQLite) return columns;
        query.prepare(QStringLiteral(
            "SELECT il.name, ii.name FROM pragma_index_list(?) il "
            "JOIN pragma_index_info(il.name) ii WHERE il.\"unique\" AND il.partial = 0 "
            "AND NOT EXISTS (SELECT 1 FROM pragma_index_info(il.name) x "
            "JOIN pragma_table_info(?) c ON c.name = x.name WHERE c.\"notnull\" = 0) "
            "ORDER BY il.seq, ii.seqno"));
        // Bound twice: once for the list of indexes and once for the table's columns, where the
        // NOT NULL flags are looked up.
        query.addBindValue(QString::fromStdString(table));
        query.addBindValue(QString::fromStdString(table));
    }
    std::vector<std::string> columns;
    if (!query.exec()) return columns;
    QVariant first;
    while (query.next()) {
        // The rows of several indexes follow one another, and the first index is the one wanted:
        // rows (10, a), (10, b), (20, c) give the key a, b.
        if (first.isValid() && query.value(0) != first) break;
        first = query.value(0);
        columns.push_back(query.value(1).toString().toStdString());
    }
    return columns;
}

// The columns, with the name quoted as everywhere else: SQLite's and ODBC's catalogs take the
// name as it is (SQLite's results drop quotes from column names); PostgreSQL's and MySQL's
// would have it pasted into their SQL, so a query that selects no record describes them.
QSqlRecord recordOf(QSqlDatabase db, const std::string& table, const QString& quotedName) {
    // An empty record from the catalog is not an error yet: the select below then gets its chance
    // to describe the columns or to report why it cannot.
    const QSqlDriver::DbmsType type = db.driver()->dbmsType();
    if (type != QSqlDriver::PostgreSQL && type != QSqlDriver::MySqlServer) {
        const QSqlRecord catalog = db.record(QString::fromStdString(table));
        if (!catalog.isEmpty()) return catalog;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM ") + quotedName +
                    QStringLiteral(" WHERE 1 = 0"))) {
        throw Error("cannot read the columns of \"" + table +
                    "\": " + serverText(query.lastError()));
    }
    return query.record();
}

}  // namespace

std::vector<std::string> serverTableNames(QSqlDatabase db) {
    // For other servers the driver's own list serves, limited to tables without views, as the BASE
    // TABLE condition does below.
    if (db.driver()->dbmsType() != QSqlDriver::MySqlServer) return namesOf(db.tables(QSql::Tables));
    // Qt's MySQL driver pastes the database name into its query as Latin-1, and so finds no
    // table in a database with a Chinese name.
    QSqlQuery query(db);
    std::vector<std::string> names;
    if (!query.exec(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                   "TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' "
                                   "ORDER BY TABLE_NAME"))) {
        throw Error("cannot list the tables: " + serverText(query.lastError()));
    }
    while (query.next()) names.push_back(query.value(0).toString().toStdString());
    return names;
}

// Works from the name in the server's own spelling once findName has matched it. The vectors for
// columns, lengths, quoted names and array types are filled side by side, so one column index fits
// them all; key_ holds such indexes.
ServerTable ServerTable::describe(QSqlDatabase db, std::string_view name) {
    const std::vector<std::string> tables = serverTableNames(db);
    const std::optional<std::size_t> found = findName(name, tables);
    if (!found) {
        throw Error("no table named \"" + std::string(name) + "\"" +
                    nameSuggestion(name, tables, "tables"));
    }
    ServerTable table;
    table.name_ = tables[*found];
    const QString plain = QString::fromStdString(table.name_);
    QSqlDriver* driver = db.driver();
    table.quotedName_ = driver->escapeIdentifier(plain, QSqlDriver::TableName);
    const QSqlRecord record = recordOf(db, table.name_, table.quotedName_);
    const CatalogFacts facts = catalogFacts(db, table.name_, table.quotedName_);
    const std::map<std::string, int>& declared = facts.lengths;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        jet::Column column;
        column.name = field.name().toStdString();
        const auto known = declared.find(column.name);
        // A length from the catalog goes before the driver's, and it also decides between Text and
        // Memo.
        column.type = engineType(field, known != declared.end() ? known->second : field.length());
        column.number = i;
        // Both sources must allow NULL: a NOT NULL reported by either one is enough to make the
        // column required.
        column.nullable =
            field.requiredStatus() != QSqlField::Required && facts.notNull.count(column.name) == 0;
        column.autonumber = field.isAutoValue();
        std::optional<int> length;
        // Only Text columns have a length, which ServerQuery uses to cut new values. size counts
        // two bytes for each character: varchar(10) gives a length of 10 and a size of 20.
        if (column.type == jet::ColumnType::Text) {
            length = known != declared.end() ? known->second : field.length();
            column.size = *length * 2;
        }
        table.columns_.push_back(column);
        table.lengths_.push_back(length);
        table.quotedColumns_.push_back(
            driver->escapeIdentifier(field.name(), QSqlDriver::FieldName));
        const auto builtin = facts.builtinTypes.find(column.name);
        // A built-in int4 column gives "pg_catalog"."int4"[]. Naming the schema keeps a user's own
        // type called int4 from being taken instead.
        table.arrayTypes_.push_back(
            builtin != facts.builtinTypes.end() && exactAsText(builtin->second)
                ? driver->escapeIdentifier(QStringLiteral("pg_catalog"), QSqlDriver::TableName) +
                      QStringLiteral(".") +
                      driver->escapeIdentifier(builtin->second, QSqlDriver::TableName) +
                      QStringLiteral("[]")
                : QString());
    }
    // The key comes after the columns because its names are turned into indexes among them.
    const std::vector<std::string> keyNames = keyColumns(db, table.name_, table.quotedName_);
    std::vector<std::string> columnNames;
    for (const jet::Column& column : table.columns_) columnNames.push_back(column.name);
    for (const std::string& keyName : keyNames) {
        const auto at = std::find(columnNames.begin(), columnNames.end(), keyName);
        // A key with a column missing could stop being unique, so the whole key is dropped rather
        // than shortened.
        if (at == columnNames.end()) {
            table.key_.clear();
            break;
        }
        // Stored in the order of the key, not of the table: a key (b, a) over columns a, b, c
        // gives 1, 0.
        table.key_.push_back(static_cast<int>(at - columnNames.begin()));
        table.columns_[table.key_.back()].indexed = true;
    }
    return table;
}

// Lists the columns by name in the order of columns_, so that value i of a result row belongs to
// column i.
QString ServerTable::selectList() const {
    return quotedColumns_.empty() ? QString()
                                  : QStringList(quotedColumns_.begin(), quotedColumns_.end())
                                        .join(QStringLiteral(", "));
}

// NULL of any type becomes an empty Value. Otherwise the column's type decides, not the type the
// driver delivered, so a number that arrives or was entered as text "12" in a Long column becomes
// 12.
jet::Value engineValue(const QVariant& value, const jet::Column& column) {
    if (value.isNull()) return {};
    switch (column.type) {
        case jet::ColumnType::Boolean:
            return value.toBool();
        case jet::ColumnType::Long:
            return static_cast<std::int32_t>(value.toInt());
        case jet::ColumnType::BigInt:
            return static_cast<std::int64_t>(value.toLongLong());
        case jet::ColumnType::Double:
            return value.toDouble();
        case jet::ColumnType::DateTime: {
            // Days since 1899-12-30, the time of day as the fraction.
            // Counted on the clock as shown, whatever zone the driver tags it with.
            const QDateTime when =
                value.metaType().id() == QMetaType::QTime
                    ? QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC)
                    : QDateTime(value.toDateTime().date(), value.toDateTime().time(), Qt::UTC);
            const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
            // 86400000 is the number of milliseconds in a day. 1900-01-01 12:00 lies two and a
            // half days after the epoch and gives 2.5.
            return jet::DateTime{static_cast<double>(epoch.msecsTo(when)) / 86400000.0};
        }
        case jet::ColumnType::Binary: {
            const QByteArray bytes = value.toByteArray();
            return jet::Binary(bytes.begin(), bytes.end());
        }
        default: {
            const QString text = value.toString();
            return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                  static_cast<std::size_t>(text.size()));
        }
    }
}

// The filter may be nullptr, which means that all records count; the caller keeps ownership of it.
// Reading starts at the first record.
KeyOrderReader::KeyOrderReader(QSqlDatabase db, const ServerTable& table,
                               const RecordFilter* filter, std::size_t pageSize)
    : db_(std::move(db)), table_(table), filter_(filter), pageSize_(pageSize) {}

// Forgets the last key, so that the next page is read from the beginning, even after the end was
// reached.
void KeyOrderReader::restart() {
    lastKey_.reset();
    ended_ = false;
}

// Builds the select for one page. The placeholders in `where` come before the one for the offset,
// and values must be bound in that order. The key must not be empty, or ORDER BY would have no
// columns; ServerQuery::open makes sure of that.
QString KeyOrderReader::pagedSelect(const QString& where, bool offset) const {
    QStringList order;
    // Sorting by the whole unique key gives the records one fixed order. Without it, pages could
    // repeat or skip records.
    for (const int column : table_.key()) order << table_.quotedColumn(column);
    const QString size = QString::number(pageSize_);
    const bool sqlServer = db_.driver()->dbmsType() == QSqlDriver::MSSqlServer;
    QString sql = QStringLiteral("SELECT ");
    // SQL Server has no LIMIT: a page without an offset uses TOP, and one with an offset uses
    // OFFSET and FETCH at the end of the statement.
    if (sqlServer && !offset) sql += QStringLiteral("TOP (") + size + QStringLiteral(") ");
    sql += table_.selectList() + QStringLiteral(" FROM ") + table_.quotedName();
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (sqlServer) {
        if (offset)
            sql +=
                QStringLiteral(" OFFSET ? ROWS FETCH NEXT ") + size + QStringLiteral(" ROWS ONLY");
    } else {
        sql += QStringLiteral(" LIMIT ") + size;
        if (offset) sql += QStringLiteral(" OFFSET ?");
    }
    return sql;
}

std::vector<ServerRow> KeyOrderReader::read(const QString& sql,
                                            const std::vector<QVariant>& values) {
    QSqlQuery query(db_);
    // Must be set before the query runs. The rows are copied out once from first to last, so the
    // driver need not keep them for moving back.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw Error("cannot read the table \"" + table_.name() +
                    "\": " + serverText(query.lastError()));
    }
    // Bound by position, so the order of values must match the order of the question marks in the
    // statement.
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
        throw Error("cannot read the table \"" + table_.name() +
                    "\": " + serverText(query.lastError()));
    }
    std::vector<ServerRow> rows;
    const std::size_t width = table_.columns().size();
    while (query.next()) {
        ServerRow row(width);
        for (std::size_t i = 0; i < width; ++i) row[i] = query.value(static_cast<int>(i));
        rows.push_back(std::move(row));
    }
    // next() returns false both at the end and on an error. Without this check a broken read would
    // look like a short page, which nextPage takes for the end of the table.
    if (query.lastError().isValid()) {
        throw Error("cannot read the table \"" + table_.name() +
                    "\": " + serverText(query.lastError()));
    }
    return rows;
}

// Returns the next records that pass the filter. It reads on while a page has no match, so an
// empty result means the end of the table, not just a page where nothing passed.
std::vector<ServerRow> KeyOrderReader::nextPage() {
    std::vector<ServerRow> accepted;
    while (accepted.empty() && !ended_) {
        // After the last key read: (k1 > ?) OR (k1 = ? AND k2 > ?) OR ...
        QStringList after;
        std::vector<QVariant> values;
        if (lastKey_) {
            const std::vector<int>& key = table_.key();
            // One bracket per key column: the columns before it are equal and this one is greater.
            // For a key (a, b) last read as (3, 7) the values are 3, 3, 7, which finds (3, 8) and
            // (4, 1) but not (3, 7) again.
            for (std::size_t i = 0; i < key.size(); ++i) {
                QStringList terms;
                for (std::size_t j = 0; j < i; ++j) {
                    terms << table_.quotedColumn(key[j]) + QStringLiteral(" = ?");
                    values.push_back((*lastKey_)[static_cast<std::size_t>(key[j])]);
                }
                terms << table_.quotedColumn(key[i]) + QStringLiteral(" > ?");
                values.push_back((*lastKey_)[static_cast<std::size_t>(key[i])]);
                after << QStringLiteral("(") + terms.join(QStringLiteral(" AND ")) +
                             QStringLiteral(")");
            }
        }
        std::vector<ServerRow> rows =
            read(pagedSelect(after.join(QStringLiteral(" OR ")), false), values);
        // Judged by the rows read, before the filter removes some. A table of exactly 1000 records
        // with a page size of 1000 needs one more, empty read to find its end.
        ended_ = rows.size() < pageSize_;
        // Copied before the loop below moves the rows away, and taken even if the filter rejects
        // that row; otherwise the same page would be read again.
        if (!rows.empty()) lastKey_ = rows.back();
        for (ServerRow& row : rows) {
            if (filter_ != nullptr) {
                std::vector<jet::Value> record;
                record.reserve(row.size());
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // The filter works on engine values in column order, so the row is converted
                    // in full here, while the caller receives the driver's own values.
                    record.push_back(engineValue(row[i], table_.columns()[i]));
                }
                if (!filter_->accepts(record)) continue;
            }
            accepted.push_back(std::move(row));
        }
    }
    return accepted;
}

// Reads a page from a row offset without applying the filter, so the offset counts rows of the
// whole table. Window::at calls it when there is no filter.
std::vector<ServerRow> KeyOrderReader::pageAt(std::size_t offset) {
    std::vector<ServerRow> rows =
        read(pagedSelect({}, true), {QVariant(static_cast<qulonglong>(offset))});
    ended_ = rows.size() < pageSize_;
    // The last row becomes the starting point for nextPage. If the page is empty there is no last
    // key, but ended_ is then true, so nextPage returns nothing instead of starting over from the
    // first record.
    lastKey_.reset();
    if (!rows.empty()) lastKey_ = rows.back();
    return rows;
}

// Without a filter the server counts. With one, the records are read page by page and tested here,
// which costs a full pass over the table but holds one page at a time.
std::size_t KeyOrderReader::count() {
    if (filter_ == nullptr) {
        QSqlQuery query(db_);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table_.quotedName()) ||
            !query.next()) {
            throw Error("cannot count the records of \"" + table_.name() +
                        "\": " + serverText(query.lastError()));
        }
        return static_cast<std::size_t>(query.value(0).toULongLong());
    }
    restart();
    std::size_t total = 0;
    for (std::vector<ServerRow> page = nextPage(); !page.empty(); page = nextPage())
        total += page.size();
    // Leaves the reader at the beginning rather than at the end, so that a later nextPage returns
    // records.
    restart();
    return total;
}

}  // namespace database
