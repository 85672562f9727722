#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/data_connection.h"
#include "database/ports.h"
#include "database/record_cursor.h"
#include "jet/database.h"

namespace cli {

// A database server (or SQLite file), read for tables, columns and export once connected.
class ServerReader {
  public:
    virtual ~ServerReader() = default;

    // A database::Error when the server cannot be reached or refuses the login.
    virtual void connect() = 0;

    virtual std::vector<std::string> tableNames() const = 0;
    // The columns of the table typed (plain or in [brackets]), each with its declared text length,
    // 0 where it has none.
    virtual std::vector<std::pair<jet::Column, int>> columns(const std::string& table) const = 0;
    // `begin` with the table's columns, then `row` for every row in key order (in the server's
    // order when the table has no key), as the engine's values.
    virtual void scan(const std::string& table,
                      const std::function<void(const std::vector<jet::Column>&)>& begin,
                      const std::function<void(std::vector<jet::Value>&)>& row) const = 0;
};

// The connection and query a fill runs on, over a server; the query uses the connection.
struct ServerRun {
    std::unique_ptr<database::DataConnection> connection;
    std::unique_ptr<database::RecordCursor> query;
};

// What the command line does on database servers. It lives in a module of its own, loaded only
// for a server's address, so that runs on Access files never load Qt.
class ServerSupport {
  public:
    virtual ~ServerSupport() = default;

    // A database::Error when the address cannot be read. The login must outlive the reader.
    virtual std::unique_ptr<ServerReader> reader(const std::string& address,
                                                 database::LoginPrompt& login) const = 0;
    // With immediateWrites each record is written as it is posted, so that a refusal is met at
    // its own record. The login must outlive the run.
    virtual ServerRun run(database::LoginPrompt& login, bool readOnly,
                          bool immediateWrites) const = 0;
};

// The module's, loaded at the first call; CannotOpen saying so when it is missing or damaged.
const ServerSupport& serverSupport();

// The module's one entry point, which serverSupport looks up by this name.
inline constexpr const char* kServerSupportEntry = "shoupin_server_support";
inline constexpr const char* kServerSupportModule = "shoupin-server-support.so";

}  // namespace cli
