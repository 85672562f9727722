/*
 * Binds the backup options to this object's fields, so it must outlive the parse; given both
 * options, copiesToKeep lets --no-backup win.
 */
#include "backup_options.h"

namespace cli {

void BackupOptions::addTo(CLI::App& command) {
    command
        .add_option("--keep-backups", keep,
                    "Copy the file to FILE.YYYYMMDD-HHMMSS.bak before writing and keep the "
                    "newest N such copies (default 10; 0 makes none)")
        ->check(CLI::NonNegativeNumber);
    command.add_flag("--no-backup", none, "The same as --keep-backups 0");
}

}  // namespace cli
