// Churns the three-level primary key of a copy of big.mdb by deletes: a block from the middle,
// then every row from the start up to it, then every seventh of the rest, so that leaves empty
// and go, node pages below the root hand their last child over and go, and node entries change
// up the path.
// Prints the time (wall and CPU) and the check's faults; --keep leaves the copy in WORK_DIR for the
// independent readers (tests/jet/oracle/compare.js).
// Usage: index_churn_big BIG.MDB [WORK_DIR [--keep]]   (BIG.MDB itself is never written)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "jet/database.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: index_churn_big BIG.MDB [WORK_DIR [--keep]]\n");
        return 2;
    }
    const std::filesystem::path dir =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path copy = dir / "index_churn_big.mdb";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    constexpr std::size_t kBlock = 60000, kBlockEnd = 120000;
    int faults = 0;
    try {
        jet::OpenOptions options;
        options.writable = true;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        std::size_t deleted = 0;
        {
            const auto database = jet::Database::open(copy.string(), options);
            jet::Table& table = database->table("ypml");
            const std::vector<jet::RowId> rows = table.rowIds();
            const auto remove = [&](std::size_t i) {
                table.deleteRow(rows.at(i));
                ++deleted;
            };
            for (std::size_t i = kBlock; i < kBlockEnd; ++i) remove(i);
            for (std::size_t i = kBlock; i-- > 0;) remove(i);
            for (std::size_t i = kBlockEnd; i < rows.size(); i += 7) remove(i);
            database->commit();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        std::printf("%zu rows deleted in %.3f s, cpu %.3f s\n", deleted, seconds, cpu);
        for (const std::string& fault : jet::Database::open(copy.string(), {})->check()) {
            std::printf("fault: %s\n", fault.c_str());
            ++faults;
        }
        std::printf("check: %d faults\n", faults);
    } catch (const std::exception& e) {  // the engine's errors, and a copy that failed
        std::fprintf(stderr, "index_churn_big: %s\n", e.what());
        return 1;
    }
    if (!(argc > 3 && std::string(argv[3]) == "--keep")) std::filesystem::remove(copy);
    return faults == 0 ? 0 : 1;
}
