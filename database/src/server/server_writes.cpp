#include "database/server_writes.h"

#include <QSqlError>
#include <utility>

#include "database/error.h"
#include "database/server_connection.h"

namespace database {
namespace {

// Records in one statement: few enough that their values stay within every server's limit on
// parameters (SQL Server's 2,100) and that the CASE, which the server reads through for each
// record, stays short; many enough that a round trip is shared by a hundred.
constexpr std::size_t kMostInOneStatement = 100;
constexpr std::size_t kMostParameters = 2000;
// Arrays take a parameter per column whatever their length, and the server joins them.
constexpr std::size_t kMostInOneArray = 1000;

QString keyMatch(const RowChange& change) {
    QStringList terms;
    for (const QString& column : change.keyColumns) terms << column + QStringLiteral(" = ?");
    return terms.join(QStringLiteral(" AND "));
}

// The statement of one record, alone.
QString singleSql(const RowChange& change) {
    if (change.columns.isEmpty()) {
        return QStringLiteral("DELETE FROM ") + change.table + QStringLiteral(" WHERE ") +
               keyMatch(change);
    }
    QStringList sets;
    for (const QString& column : change.columns) sets << column + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE ") + change.table + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyMatch(change);
}

QVariantList singleValues(const RowChange& change) {
    return change.values + change.keyValues;
}

bool sameShape(const RowChange& a, const RowChange& b) {
    return !a.columns.isEmpty() && a.table == b.table && a.columns == b.columns &&
           a.keyColumns == b.keyColumns && a.columnTypes == b.columnTypes &&
           a.keyTypes == b.keyTypes;
}

// PostgreSQL's arrays carry the group when every column's type is known.
bool asArrays(const RowChange& shape) {
    const auto known = [](const QStringList& types, const QStringList& columns) {
        return types.size() == columns.size() && !types.contains(QString());
    };
    return known(shape.keyTypes, shape.keyColumns) && known(shape.columnTypes, shape.columns);
}

// The key's values as one text; a group has one shape, so the table needs no mention.
QString keyText(const RowChange& change) {
    if (change.keyValues.size() == 1) return change.keyValues.front().toString();
    QString text;
    for (const QVariant& value : change.keyValues) text += value.toString() + QChar(0x1F);
    return text;
}

std::size_t mostInOneStatement(const RowChange& change) {
    if (asArrays(change)) return kMostInOneArray;
    const auto keys = static_cast<std::size_t>(change.keyColumns.size());
    const auto columns = static_cast<std::size_t>(change.columns.size());
    const std::size_t perRecord = columns * (keys + 1) + keys;
    return std::max<std::size_t>(1, std::min(kMostInOneStatement, kMostParameters / perRecord));
}

// UPDATE t SET d = CASE k WHEN ? THEN ? ... ELSE d END WHERE k IN (?, ...), or for a key of
// several columns CASE WHEN (k1 = ? AND k2 = ?) THEN ? ... and WHERE (...) OR (...).
QString groupSql(const RowChange& shape, std::size_t count) {
    const bool single = shape.keyColumns.size() == 1;
    const QString match = QStringLiteral("(") + keyMatch(shape) + QStringLiteral(")");
    QStringList sets;
    for (const QString& column : shape.columns) {
        QString cases =
            single ? QStringLiteral("CASE ") + shape.keyColumns[0] : QStringLiteral("CASE");
        for (std::size_t i = 0; i < count; ++i) {
            cases += single ? QStringLiteral(" WHEN ? THEN ?")
                            : QStringLiteral(" WHEN ") + match + QStringLiteral(" THEN ?");
        }
        sets << column + QStringLiteral(" = ") + cases + QStringLiteral(" ELSE ") + column +
                    QStringLiteral(" END");
    }
    QStringList where;
    for (std::size_t i = 0; i < count; ++i) where << (single ? QStringLiteral("?") : match);
    return QStringLiteral("UPDATE ") + shape.table + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
           (single ? shape.keyColumns[0] + QStringLiteral(" IN (") +
                         where.join(QStringLiteral(", ")) + QStringLiteral(")")
                   : where.join(QStringLiteral(" OR ")));
}

// UPDATE t AS w SET d = v.c0 FROM unnest(CAST(? AS keytype[]), CAST(? AS dtype[]))
// AS v(k0, c0) WHERE w.k = v.k0: the server joins the arrays by the key's index, each record
// found once however many there are.
QString arraysSql(const RowChange& shape) {
    QStringList arrays;
    QStringList names;
    QStringList match;
    for (int i = 0; i < shape.keyColumns.size(); ++i) {
        arrays << QStringLiteral("CAST(? AS ") + shape.keyTypes[i] + QStringLiteral(")");
        names << QStringLiteral("k%1").arg(i);
        match << QStringLiteral("w.") + shape.keyColumns[i] + QStringLiteral(" = v.") +
                     names.back();
    }
    QStringList sets;
    for (int i = 0; i < shape.columns.size(); ++i) {
        arrays << QStringLiteral("CAST(? AS ") + shape.columnTypes[i] + QStringLiteral(")");
        names << QStringLiteral("c%1").arg(i);
        sets << shape.columns[i] + QStringLiteral(" = v.") + names.back();
    }
    return QStringLiteral("UPDATE ") + shape.table + QStringLiteral(" AS w SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM unnest(") +
           arrays.join(QStringLiteral(", ")) + QStringLiteral(") AS v(") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") WHERE ") +
           match.join(QStringLiteral(" AND "));
}

// One array's text as PostgreSQL reads it, every element quoted.
QString arrayText(const std::vector<RowChange>& changes, std::size_t from, std::size_t to,
                  const QVariant& (*valueOf)(const RowChange&, int), int column) {
    QString text = QStringLiteral("{");
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) text += QLatin1Char(',');
        const QVariant& value = valueOf(changes[i], column);
        if (value.isNull()) {
            text += QStringLiteral("NULL");
            continue;
        }
        QString element = value.toString();
        element.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        element.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        text += QLatin1Char('"') + element + QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

const QVariant& keyValue(const RowChange& change, int column) {
    return change.keyValues[column];
}

const QVariant& columnValue(const RowChange& change, int column) {
    return change.values[column];
}

}  // namespace

void ServerWrites::begin(QSqlDatabase& db) {
    if (inTransaction_) return;
    if (!db.transaction()) {
        throw Error(shown_ + ": cannot begin a transaction: " + serverText(db.lastError()));
    }
    inTransaction_ = true;
    transactionStart_ = std::chrono::steady_clock::now();
}

// Nothing, with the server's words, when it refuses the statement already (MySQL checks the
// right to update when preparing; PostgreSQL when executing).
QSqlQuery* ServerWrites::statement(QSqlDatabase& db, const QString& sql, std::string& refusal) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) return &found->second;
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        refusal = serverText(query.lastError());
        return nullptr;
    }
    // Only statements of whole groups are used again; one of the last, shorter group is not.
    if (prepared_.size() > 8) prepared_.clear();
    return &prepared_.emplace(sql, std::move(query)).first->second;
}

void ServerWrites::change(QSqlDatabase db, RowChange change) {
    // Saved changes stay the first ones posted: none is taken after one was lost.
    if (lost_) throw Error(shown_ + ": earlier changes were not saved: " + *lost_);
    begin(db);
    const QString key = keyText(change);
    const bool fits =
        waiting_.empty() || (sameShape(waiting_.front(), change) && !waitingKeys_.contains(key) &&
                             waiting_.size() < mostInOneStatement(change));
    if (!fits) send(db);
    waitingKeys_.insert(key);
    waiting_.push_back(std::move(change));
    ++posted_;
    if (immediate_ || waiting_.front().columns.isEmpty()) send(db);
}

void ServerWrites::send(QSqlDatabase& db) {
    if (waiting_.empty()) return;
    sendGroup(db, 0, waiting_.size());
    for (RowChange& change : waiting_) sent_.push_back(std::move(change));
    waiting_.clear();
    waitingKeys_.clear();
}

void ServerWrites::sendGroup(QSqlDatabase& db, std::size_t from, std::size_t to) {
    const RowChange& shape = waiting_[from];
    const std::size_t count = to - from;
    const bool arrays = count > 1 && asArrays(shape);
    std::string refusal;
    QSqlQuery* prepared = statement(db,
                                    count == 1 ? singleSql(shape)
                                    : arrays   ? arraysSql(shape)
                                               : groupSql(shape, count),
                                    refusal);
    if (prepared == nullptr) return saveBeforeRefusal(db, refusal);
    QSqlQuery& query = *prepared;
    int at = 0;
    if (arrays) {
        for (int key = 0; key < shape.keyColumns.size(); ++key) {
            query.bindValue(at++, arrayText(waiting_, from, to, keyValue, key));
        }
        for (int column = 0; column < shape.columns.size(); ++column) {
            query.bindValue(at++, arrayText(waiting_, from, to, columnValue, column));
        }
    } else if (count == 1) {
        for (const QVariant& value : singleValues(shape)) query.bindValue(at++, value);
    } else {
        for (int column = 0; column < shape.columns.size(); ++column) {
            for (std::size_t i = from; i < to; ++i) {
                for (const QVariant& key : waiting_[i].keyValues) query.bindValue(at++, key);
                query.bindValue(at++, waiting_[i].values[column]);
            }
        }
        for (std::size_t i = from; i < to; ++i) {
            for (const QVariant& key : waiting_[i].keyValues) query.bindValue(at++, key);
        }
    }
    if (!query.exec()) saveBeforeRefusal(db, serverText(query.lastError()));
}

// A refused statement may spoil the whole transaction (PostgreSQL's does): it is rolled back,
// and its changes are made again one by one up to the first the server refuses; those before
// it are committed, so that the run can name the refused record as the first one not saved.
// When none is refused, the group's statement itself was the trouble: the changes are committed
// and from here on go one at a time.
void ServerWrites::saveBeforeRefusal(QSqlDatabase& db, const std::string& reason) {
    db.rollback();
    inTransaction_ = false;
    std::vector<RowChange> changes = std::move(sent_);
    for (RowChange& change : waiting_) changes.push_back(std::move(change));
    sent_.clear();
    waiting_.clear();
    waitingKeys_.clear();
    const auto makeAgain = [&](std::size_t count, std::string& refusal) {
        for (std::size_t i = 0; i < count; ++i) {
            QSqlQuery* query = statement(db, singleSql(changes[i]), refusal);
            if (query == nullptr) return i;
            int at = 0;
            for (const QVariant& value : singleValues(changes[i])) query->bindValue(at++, value);
            if (!query->exec()) {
                refusal = serverText(query->lastError());
                return i;
            }
        }
        return count;
    };
    std::string refusal = reason;
    if (!db.transaction()) {
        if (changes.size() > 1) lost_ = refusal;
        throw Error("the database server refused the change: " + refusal);
    }
    const std::size_t good = makeAgain(changes.size(), refusal);
    if (good == changes.size()) {
        if (!db.commit()) {
            const std::string failure = serverText(db.lastError());
            db.rollback();
            throw Error(shown_ + ": the changes could not be committed: " + failure);
        }
        saved_ += good;
        immediate_ = true;
        return;
    }
    db.rollback();
    // Again with only those before the refusal, which spoilt the transaction once more.
    if (good > 0) {
        std::string ignored;
        if (db.transaction() && makeAgain(good, ignored) == good && db.commit()) {
            saved_ += good;
        } else {
            db.rollback();
            lost_ = refusal;
        }
    }
    throw Error("the database server refused the change: " + refusal);
}

void ServerWrites::commit(QSqlDatabase db) {
    // Changes lost with a refused one fail the commit that would have saved them, once.
    if (lost_) {
        const std::string reason = *std::exchange(lost_, std::nullopt);
        throw Error(shown_ + ": the changes could not be committed: " + reason);
    }
    if (!inTransaction_) return;
    send(db);
    inTransaction_ = false;
    const std::size_t count = sent_.size();
    sent_.clear();
    if (!db.commit()) {
        const std::string reason = serverText(db.lastError());
        db.rollback();
        throw Error(shown_ + ": the changes could not be committed: " + reason);
    }
    saved_ += count;
}

void ServerWrites::commitIfDue(QSqlDatabase db) {
    if (inTransaction_ && std::chrono::steady_clock::now() - transactionStart_ >= commitInterval_) {
        commit(db);
    }
}

}  // namespace database
