#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/server_connection.h"
#include "database/server_table.h"
#include "database_options.h"
#include "terminal_ports.h"

namespace cli {

// A database server (or SQLite file) named by its address, opened for tables, columns and
// export: CannotOpen when it cannot be reached.
class ServerReading {
  public:
    explicit ServerReading(const DatabaseOptions& options);

    std::vector<std::string> tableNames() const;
    // The table of the name typed, plain or in [brackets].
    database::ServerTable table(const std::string& name) const;
    // Every row in key order (in the server's order when the table has no key), as the engine's
    // values.
    void scan(const database::ServerTable& table,
              const std::function<void(std::vector<jet::Value>&)>& row) const;

  private:
    CommandLineLogin login_;
    database::ServerConnection connection_;
};

}  // namespace cli
