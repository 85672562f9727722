// Sets every row's `vek` in a copy of big.mdb (or big_indexed.mdb, the same with an index on
// `vek`) to a 4 to 8 letter code, one posted row change at a time as the batch run does,
// commits grouped. Prints the time (wall and CPU) and the file's growth of each run, then the
// median and range of the times.
// Usage: fill_big BIG.MDB [WORK_DIR [--keep | --runs N]]   (BIG.MDB itself is never written;
// --keep leaves the filled copy in WORK_DIR for inspection)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"

namespace {

std::u16string codeFor(std::size_t row) {
    std::u16string code;
    std::size_t seed = row * 2654435761u + 12345;
    const std::size_t length = 4 + seed % 5;
    for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        code.push_back(static_cast<char16_t>(u'A' + (seed >> 33) % 26));
    }
    return code;
}

// One fill of a fresh copy; its time in seconds.
double fill(const char* source, const std::filesystem::path& copy) {
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const auto before = std::filesystem::file_size(copy);
    jet::OpenOptions options;
    options.writable = true;
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    std::size_t rows = 0;
    {
        const auto database = jet::Database::open(copy.string(), options);
        jet::Table& table = database->table("ypml");
        const int vek = *table.findColumn("vek");
        for (const jet::RowId row : table.rowList()) {
            const jet::ColumnChange change{vek, codeFor(rows++)};
            table.updateRow(row, std::span(&change, 1));
        }
        database->commit();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto after = std::filesystem::file_size(copy);
    std::printf("%zu rows in %.3f s, cpu %.3f s (%.0f rows/s); file %ju -> %ju bytes (+%.1f%%)\n",
                rows, seconds, cpu, rows / seconds, static_cast<std::uintmax_t>(before),
                static_cast<std::uintmax_t>(after), 100.0 * (after - before) / before);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fill_big BIG.MDB [WORK_DIR [--keep | --runs N]]\n");
        return 2;
    }
    const std::filesystem::path dir =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path copy = dir / "fill_big.mdb";
    const bool keep = argc > 3 && std::string(argv[3]) == "--keep";
    const int runs = argc > 4 && std::string(argv[3]) == "--runs" ? std::stoi(argv[4]) : 1;
    std::vector<double> times;
    try {
        for (int run = 0; run < std::max(runs, 1); ++run) times.push_back(fill(argv[1], copy));
    } catch (const std::exception& e) {  // the engine's errors, and a copy that failed
        std::fprintf(stderr, "fill_big: %s\n", e.what());
        return 1;
    }
    if (times.size() > 1) {
        std::sort(times.begin(), times.end());
        std::printf("median %.3f s (%.3f-%.3f) of %zu runs\n", times[times.size() / 2],
                    times.front(), times.back(), times.size());
    }
    if (!keep) std::filesystem::remove(copy);
    return 0;
}
