/*
 * Keeps dated copies of a database file beside it, lists them newest first, and puts one back.
 * Folder and file names are the sole record of them: each call reads the folder again, and no
 * state is kept between calls. New content is first copied and synced under a temporary name and
 * then renamed into place, so an interrupted copy never bears a final name. Restoring makes a
 * backup of the present file on its way, so it runs through makeBackup and its pruning too.
 */
#include "database/backups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <system_error>

#include "database/error.h"
#include "jet/database.h"

namespace database {
namespace {

namespace fs = std::filesystem;

// The file a path names, following symbolic links; the path itself when it names nothing.
fs::path realFile(const std::string& file) {
    // The error_code form keeps a missing file from throwing here. With links resolved, backups
    // lie beside the real file, and the rename in restoreBackup replaces that file and not a link
    // to it.
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    return error ? fs::path(file) : real;
}

// One backup as read from its file name; stamp and number together give its place in the order.
struct Backup {
    std::string stamp;  // YYYYMMDD-HHMMSS
    int number = 1;     // 1, then the -2, -3 … of the same second
    fs::path path;
};

// Newest first: restoreBackup takes the front one and makeBackup prunes from the back.
std::vector<Backup> backupsOf(const fs::path& real) {
    const std::string name = real.filename().string();
    std::vector<Backup> found;
    std::error_code error;
    // A bare file name has no parent path, and an empty path would not open as a folder.
    const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
    // Matches what follows the database's name, to its end: for Data.mdb,
    // "Data.mdb.20240131-235959-2.bak" gives the stamp 20240131-235959 and number 2. A name ending
    // in ".partial" does not match, so an unfinished copy is neither listed nor restored by
    // default.
    static const std::regex pattern("^\\.([0-9]{8}-[0-9]{6})(?:-([0-9]+))?\\.bak$");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string candidate = entry.path().filename().string();
        if (candidate.size() <= name.size() || candidate.compare(0, name.size(), name) != 0) {
            continue;
        }
        const std::string rest = candidate.substr(name.size());
        std::smatch match;
        if (!std::regex_match(rest, match, pattern)) continue;
        found.push_back({match[1], match[2].matched ? std::stoi(match[2]) : 1, entry.path()});
    }
    // Stamps have a fixed width, so comparing them as text compares the times. Numbers are
    // compared as integers, since as text "10" would come before "9".
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    return found;
}

std::string nowStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

[[noreturn]] void failBackup(const fs::path& backup, const std::string& why) {
    throw Error("cannot make the backup copy " + backup.string() + ": " + why +
                "; nothing was written");
}

// Copies `from` to `to` and syncs it, so that a backup is whole before the file changes.
void copySynced(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) failBackup(to, error.message());
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Read before close(), which may set errno itself.
        const std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        failBackup(to, why);
    }
    ::close(fd);
}

}  // namespace

std::vector<std::string> listBackups(const std::string& file) {
    std::vector<std::string> paths;
    for (const Backup& backup : backupsOf(realFile(file))) paths.push_back(backup.path.string());
    return paths;
}

std::string makeBackup(const std::string& file, int keep) {
    const fs::path real = realFile(file);
    const std::string stamp = nowStamp();
    // Past the highest number of this second, not into a gap that pruning left: the new
    // backup must sort as the newest.
    int number = 0;
    // With -2 and -3 left of this second the highest is 3, and the loop below starts at 4; with
    // none it starts at 1, which carries no suffix.
    for (const Backup& existing : backupsOf(real)) {
        if (existing.stamp == stamp) number = std::max(number, existing.number);
    }
    const std::string base = real.string() + "." + stamp;
    fs::path backup;
    fs::path partial;
    // Past a partial copy too, one that a killed run left: only our own is removed on failure.
    do {
        ++number;
        backup = number == 1 ? base + ".bak" : base + "-" + std::to_string(number) + ".bak";
        partial = backup;
        // symlink_status looks at the name itself, so a link that points nowhere also counts as
        // taken.
        partial += ".partial";
    } while (fs::exists(backup) || fs::exists(fs::symlink_status(partial)));
    try {
        copySynced(real, partial);
    } catch (...) {
        // A separate code, so that a failed removal does not hide the error being passed on.
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    std::error_code error;
    // Both names are in one folder, so the rename moves no data: the .bak name appears only once
    // the copy is complete and synced.
    fs::rename(partial, backup, error);
    if (error) {
        fs::remove(partial, error);
        failBackup(backup, error.message());
    }
    // The list is newest first, so with keep 3 and five backups the entries 3 and 4 go. A keep
    // below 1 counts as 1. A backup that cannot be removed does not fail the call.
    const std::vector<Backup> all = backupsOf(real);
    for (std::size_t i = static_cast<std::size_t>(std::max(keep, 1)); i < all.size(); ++i) {
        fs::remove(all[i].path, error);
    }
    return backup.string();
}

std::string restoreBackup(const std::string& file, const std::optional<std::string>& backup,
                          int keep) {
    const fs::path real = realFile(file);
    fs::path chosen;
    if (backup) {
        chosen = *backup;
        // Checked before the lock is taken or anything is copied; a folder is refused like a
        // missing file.
        if (!fs::is_regular_file(chosen)) throw Error(chosen.string() + ": no such backup");
    } else {
        const std::vector<Backup> all = backupsOf(real);
        if (all.empty()) throw Error(real.string() + ": has no backup to restore");
        chosen = all.front().path;
    }
    // No writer changes the file meanwhile.
    const jet::FileWriteLock excluded(real.string());
    // A journal belongs to the file's present content, so the file must not be exchanged while one
    // lies beside it.
    fs::path journal = real;
    journal += "-journal";
    if (fs::exists(journal)) {
        throw Error(real.string() + ": " + journal.string() +
                    " holds an interrupted change; open the file once (shoupin-cli check) to "
                    "roll it back, then restore");
    }
    // The chosen copy goes beside the file first: pruning may remove it as the oldest.
    fs::path incoming = real;
    // Beside the file, so that the last step can be a rename; a copy left under this name by an
    // earlier run is overwritten.
    incoming += ".restoring";
    copySynced(chosen, incoming);
    try {
        // Saves the present content, so that the restore can itself be undone. If this fails, the
        // database file has not been touched yet.
        makeBackup(real.string(), keep);
    } catch (...) {
        std::error_code ignored;
        fs::remove(incoming, ignored);
        throw;
    }
    std::error_code error;
    // Replaces the file in one step: a program opening it finds the old content or the restored
    // one, not a mixture.
    fs::rename(incoming, real, error);
    if (error) throw Error(real.string() + ": cannot restore: " + error.message());
    return chosen.string();
}

}  // namespace database
