/*
 * Reads tables over a Qt SQL connection, and builds the connection and query a fill runs on, both
 * reached through one C entry point. A reader takes its address when constructed and must be
 * connected before its other methods, which share that connection. Listing columns and scanning
 * both start from a fresh description of the table, and a scan turns each server row into engine
 * values before handing it on.
 */
#include <QSqlError>
#include <QSqlQuery>

#include "database/error.h"
#include "database/server_connection.h"
#include "database/server_query.h"
#include "database/server_table.h"
#include "server_support.h"

namespace cli {
namespace {

class ServerReading : public ServerReader {
  public:
    ServerReading(const std::string& address, database::LoginPrompt& login)
        : connection_(login, {"", {}, true}) {
        connection_.setConnectionString(address);
    }

    void connect() override { connection_.connect(); }

    std::vector<std::string> tableNames() const override {
        return database::serverTableNames(connection_.database());
    }

    std::vector<std::pair<jet::Column, int>> columns(const std::string& name) const override {
        const database::ServerTable described = table(name);
        std::vector<std::pair<jet::Column, int>> columns;
        for (std::size_t i = 0; i < described.columns().size(); ++i) {
            columns.emplace_back(described.columns()[i],
                                 described.textLength(static_cast<int>(i)).value_or(0));
        }
        return columns;
    }

    void scan(const std::string& name,
              const std::function<void(const std::vector<jet::Column>&)>& begin,
              const std::function<void(std::vector<jet::Value>&)>& row) const override {
        const database::ServerTable described = table(name);
        begin(described.columns());
        // Values meet their columns by position, so both ways of reading below must yield them in
        // the order of described.columns().
        const auto emit = [&](const database::ServerRow& values) {
            // A new vector for each row, since the callback takes it by non-const reference and
            // may change it or move from it.
            std::vector<jet::Value> record;
            for (std::size_t i = 0; i < values.size(); ++i) {
                record.push_back(database::engineValue(values[i], described.columns()[i]));
            }
            row(record);
        };
        // With a key, pages are read until an empty one comes; an empty table gives begin() and no
        // row.
        if (!described.key().empty()) {
            database::KeyOrderReader reader(connection_.database(), described, nullptr, 1000);
            for (auto page = reader.nextPage(); !page.empty(); page = reader.nextPage()) {
                for (const database::ServerRow& values : page) emit(values);
            }
            return;
        }
        QSqlQuery query(connection_.database());
        // Set before exec(), as Qt requires; the loop only moves forward, so passed rows need not
        // be kept.
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT ") + described.selectList() +
                        QStringLiteral(" FROM ") + described.quotedName())) {
            throw database::Error("cannot read the table \"" + described.name() +
                                  "\": " + database::serverText(query.lastError()));
        }
        while (query.next()) {
            database::ServerRow values(described.columns().size());
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = query.value(static_cast<int>(i));
            emit(values);
        }
    }

  private:
    // The table of the name typed, plain or in [brackets].
    database::ServerTable table(const std::string& name) const {
        // "[Orders]" has 8 characters, so substr(1, 6) gives "Orders". The size is tested first
        // because front() and back() need a name that is not empty.
        const bool bracketed = name.size() >= 2 && name.front() == '[' && name.back() == ']';
        return database::ServerTable::describe(connection_.database(),
                                               bracketed ? name.substr(1, name.size() - 2) : name);
    }

    database::ServerConnection connection_;
};

class QtServerSupport : public ServerSupport {
  public:
    std::unique_ptr<ServerReader> reader(const std::string& address,
                                         database::LoginPrompt& login) const override {
        return std::make_unique<ServerReading>(address, login);
    }

    ServerRun run(database::LoginPrompt& login, bool readOnly,
                  bool immediateWrites) const override {
        database::ServerConnectionOptions options;
        options.readOnly = readOnly;
        auto connection = std::make_unique<database::ServerConnection>(login, options);
        connection->setImmediateWrites(immediateWrites);
        // The query is given the connection object itself, which keeps its heap address when the
        // pointer moves into the ServerRun. There the query, declared last, is destroyed first.
        auto query = std::make_unique<database::ServerQuery>(*connection);
        return {std::move(connection), std::move(query)};
    }
};

}  // namespace
}  // namespace cli

// C linkage keeps the name unmangled and default visibility exports it, so that dlsym finds it by
// kServerSupportEntry.
extern "C" __attribute__((visibility("default"))) const cli::ServerSupport*
shoupin_server_support() {
    static const cli::QtServerSupport support;
    return &support;
}
