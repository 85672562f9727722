/*
 * Connects to the server while constructing, then lists tables, describes one and hands its rows
 * to a callback, all over that one connection. A table from table() is what scan() takes, and its
 * columns decide how the values are converted.
 */
#include "server_reading.h"

#include <QSqlError>
#include <QSqlQuery>

#include "database/error.h"

namespace cli {

// The connection is constructed from login_, so login_ must stay declared before it.
ServerReading::ServerReading(const DatabaseOptions& options)
    : login_(options.givenPassword()), connection_(login_, {"", {}, true}) {
    connection_.setConnectionString(options.file);
    try {
        connection_.connect();
    } catch (const database::Error& error) {
        // Only the failure to connect becomes CannotOpen; errors from later reads reach the caller
        // as they are.
        throw CannotOpen(error.what());
    }
}

std::vector<std::string> ServerReading::tableNames() const {
    return database::serverTableNames(connection_.database());
}

database::ServerTable ServerReading::table(const std::string& name) const {
    // The length test comes first because front() and back() need a name that is not empty.
    // "[Orders]" becomes "Orders".
    const bool bracketed = name.size() >= 2 && name.front() == '[' && name.back() == ']';
    return database::ServerTable::describe(connection_.database(),
                                           bracketed ? name.substr(1, name.size() - 2) : name);
}

void ServerReading::scan(const database::ServerTable& table,
                         const std::function<void(std::vector<jet::Value>&)>& row) const {
    const auto emit = [&](const database::ServerRow& values) {
        // A fresh vector for each row, so the callback may change it or move from it. Values and
        // columns are paired by position.
        std::vector<jet::Value> record;
        for (std::size_t i = 0; i < values.size(); ++i) {
            record.push_back(database::engineValue(values[i], table.columns()[i]));
        }
        row(record);
    };
    if (!table.key().empty()) {
        // An empty page marks the end of the table.
        database::KeyOrderReader reader(connection_.database(), table, nullptr, 1000);
        for (auto page = reader.nextPage(); !page.empty(); page = reader.nextPage()) {
            for (const database::ServerRow& values : page) emit(values);
        }
        return;
    }
    QSqlQuery query(connection_.database());
    // Must be set before exec; it spares Qt from caching rows already passed, which matters for a
    // large table.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ") + table.selectList() + QStringLiteral(" FROM ") +
                    table.quotedName())) {
        throw database::Error("cannot read the table \"" + table.name() +
                              "\": " + database::serverText(query.lastError()));
    }
    while (query.next()) {
        database::ServerRow values(table.columns().size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = query.value(static_cast<int>(i));
        emit(values);
    }
}

}  // namespace cli
