#pragma once

#include <optional>
#include <string>
#include <vector>

// Copies of a database file beside it, taken before a writing run: FILE.YYYYMMDD-HHMMSS.bak
// (local time; "-2", "-3" … before ".bak" when that name is taken), beside the real file when
// FILE is a symbolic link.
namespace database {

inline constexpr int kDefaultKeptBackups = 10;

// FILE's backups, newest first.
std::vector<std::string> listBackups(const std::string& file);

// Copies FILE to a new backup (written and synced under a temporary name, then renamed), then
// removes all but the newest `keep`. Returns the backup's path; an Error saying that the copy
// could not be made, leaving FILE as it was.
std::string makeBackup(const std::string& file, int keep);

// Puts `backup` (the newest when none is named) in FILE's place, after saving FILE as another
// backup. Refused while another program writes FILE or an interrupted change waits in its
// journal. Returns the path restored from.
std::string restoreBackup(const std::string& file, const std::optional<std::string>& backup,
                          int keep);

}  // namespace database
