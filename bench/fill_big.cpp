// Sets every row's `vek` in a copy of big.mdb to a 4 to 8 letter code, one posted row change at
// a time as the batch run does, commits grouped. Prints the time and the file's growth.
// Usage: fill_big BIG.MDB [WORK_DIR [--keep]]   (BIG.MDB itself is never written; --keep
// leaves the filled copy in WORK_DIR for inspection)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fill_big BIG.MDB [WORK_DIR]\n");
        return 2;
    }
    const std::filesystem::path dir =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path copy = dir / "fill_big.mdb";
    std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const auto before = std::filesystem::file_size(copy);
    try {
        jet::OpenOptions options;
        options.writable = true;
        const auto start = std::chrono::steady_clock::now();
        std::size_t rows = 0;
        {
            const auto database = jet::Database::open(copy.string(), options);
            jet::Table& table = database->table("ypml");
            const int vek = *table.findColumn("vek");
            for (const jet::RowId row : table.rowIds()) {
                const jet::ColumnChange change{vek, codeFor(rows++)};
                table.updateRow(row, std::span(&change, 1));
            }
            database->commit();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto after = std::filesystem::file_size(copy);
        std::printf("%zu rows in %.3f s (%.0f rows/s); file %ju -> %ju bytes (+%.1f%%)\n", rows,
                    seconds, rows / seconds, static_cast<std::uintmax_t>(before),
                    static_cast<std::uintmax_t>(after), 100.0 * (after - before) / before);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "fill_big: %s\n", e.what());
        return 1;
    }
    if (!(argc > 3 && std::string(argv[3]) == "--keep")) std::filesystem::remove(copy);
    return 0;
}
