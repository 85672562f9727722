#pragma once

#include <memory>
#include <string>

#include "database_options.h"
#include "server_support.h"
#include "terminal_ports.h"

namespace cli {

// A database server (or SQLite file) named by its address, opened for tables, columns and
// export: CannotOpen when it cannot be reached.
class ServerReading {
  public:
    explicit ServerReading(const DatabaseOptions& options);

    const ServerReader& operator*() const { return *reader_; }
    const ServerReader* operator->() const { return reader_.get(); }

  private:
    CommandLineLogin login_;
    std::unique_ptr<ServerReader> reader_;
};

}  // namespace cli
