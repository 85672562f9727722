// Two writers: while another program holds the write lock, every writing command says the file
// is locked and writes nothing; once it lets go, they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "jet/database.h"
#include "run_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings untranslated, and the stream buffer iterator doesn't skip
// whitespace, so two results are equal only if the files match byte for byte.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Sharing, ASecondWriterIsToldTheFileIsLocked) {
    TempFolder folder;
    const fs::path file = folder / "Data.mdb";
    fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / "Data.mdb", file);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    const std::string path = file.string();
    // Both commands write to column `vek` of the same copy, one to a single row and the other from
    // the `name` column.
    const std::vector<std::vector<std::string>> writers = {
        {SHOUPIN_CLI, "set", path, "ypml", "--row", "1", "--column", "vek", "--value", "X"},
        {SHOUPIN_CLI, "fill", path, "--table", "ypml", "--source", "name", "--dest", "vek"},
    };
    const std::string original = bytesOf(file);
    {
        // The test itself is the other writer. The lock lasts until the end of this block, so the
        // commands inside it meet a locked file and those after it don't.
        const jet::FileWriteLock other(path);
        for (const auto& command : writers) {
            SCOPED_TRACE(command[1]);
            const ProgramResult result = runProgram(command);
            EXPECT_EQ(result.exitCode, 3);
            EXPECT_EQ(result.err, "shoupin-cli: " + path +
                                      ": the file is locked: another program is writing to it; "
                                      "try again once it has finished\n");
            // Checked after each command, so a partial write before the refusal would show up.
            EXPECT_EQ(bytesOf(file), original);
        }
        // Readers are not held up.
        EXPECT_EQ(runProgram({SHOUPIN_CLI, "check", path}).exitCode, 0);
    }
    for (const auto& command : writers) {
        SCOPED_TRACE(command[1]);
        EXPECT_EQ(runProgram(command).exitCode, 0);
    }
    // Compared once both have run, to show that the successful exit codes came with a real change.
    EXPECT_NE(bytesOf(file), original);
}

}  // namespace
