#pragma once

#include <CLI/CLI.hpp>

#include "database/backups.h"

namespace cli {

// --keep-backups N and --no-backup, the same in every subcommand that writes a file.
struct BackupOptions {
    int keep = database::kDefaultKeptBackups;
    bool none = false;

    void addTo(CLI::App& command);
    // How many copies to keep; 0 when none is to be made.
    int copiesToKeep() const { return none ? 0 : keep; }
};

}  // namespace cli
