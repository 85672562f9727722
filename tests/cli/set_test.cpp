/*
 * Runs the command-line program on a fresh copy of a database for each typed value, then checks
 * the exit code, the error text and the cell. The cell is read through the program's own export,
 * so an accepted value passes only when what was stored and what is printed agree. A refused value
 * must leave the cell as it was before the call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "run_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// shoupin-cli set reads a value typed for a date, yes/no, currency or number column in the same
// form as the run writes and reads it; the stored value is seen through export.
struct SetCase {
    const char* fixture;
    int row;
    const char* column;
    const char* typed;
    nlohmann::json stored;  // null: refused, the file unchanged
    // Searched for as a part of the error output, so a case can give the whole sentence or just
    // its tail.
    const char* refusal = "";
};

// The export's value of `column` in row `row` (from 1).
nlohmann::json exported(const std::string& file, int row, const std::string& column) {
    const ProgramResult result = runProgram({SHOUPIN_CLI, "export", file, "ypml"});
    std::istringstream lines(result.out);
    std::string line;
    // The export holds one JSON object per line, so the line left after `row` reads is the wanted
    // row; row 2 takes two reads.
    for (int i = 0; i < row; ++i) std::getline(lines, line);
    return nlohmann::json::parse(line).at(column);
}

TEST(Set, ReadsValuesAsTheRunDoes) {
    // The dates cover a leap day, a missing time read as midnight, and a day before 1899-12-30,
    // where Access serial dates turn negative (1899-12-29 06:00 is -1.25). 2147483648 is one above
    // the largest 32-bit integer. Currency comes back as text with four decimals, so 1.23456 is
    // rounded to 1.2346.
    const SetCase cases[] = {
        {"types.mdb", 2, "dt_src", "2024-02-29 13:45:10", "2024-02-29T13:45:10"},
        {"types.mdb", 2, "dt_src", "2024-02-29 13:45", "2024-02-29T13:45:00"},
        {"types.mdb", 2, "dt_src", " 2024-02-29 ", "2024-02-29T00:00:00"},
        {"types.mdb", 2, "dt_src", "1899-12-29 06:00:00", "1899-12-29T06:00:00"},
        {"types.mdb", 2, "dt_src", "2024-02-30", nullptr,
         "\"2024-02-30\" is no valid date (YYYY-MM-DD HH:MM:SS) for column \"dt_src\""},
        {"types.mdb", 2, "dt_src", "2023-02-29", nullptr, "is no valid date"},
        {"types.mdb", 2, "dt_src", "2024-01-15 24:00:00", nullptr, "is no valid date"},
        {"types.mdb", 2, "bool_src", "True", true},
        {"types.mdb", 2, "bool_src", "yes", true},
        {"types.mdb", 1, "bool_src", "False", false},
        {"types.mdb", 2, "bool_src", "maybe", nullptr,
         "\"maybe\" is no valid yes/no value for column \"bool_src\""},
        {"types.mdb", 1, "long_dst", "+42", 42},
        {"types.mdb", 1, "long_dst", "2147483648", nullptr, "is no valid long integer"},
        {"types.mdb", 1, "dbl_src", "1e+20", 1e20},
        {"ypml.mdb", 1, "price", "12.5", "12.5000"},
        {"ypml.mdb", 1, "price", "1.23456", "1.2346"},
        {"ypml.mdb", 1, "price", "1,5", nullptr,
         "\"1,5\" is no valid currency amount for column \"price\""},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = \"" + c.typed + "\"");
        TempFolder folder;
        const fs::path file = folder / c.fixture;
        fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / c.fixture, file);
        // The copy can inherit a read-only mode from the test data, and set needs to write to it.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        const nlohmann::json before = exported(file.string(), c.row, c.column);

        const ProgramResult result =
            runProgram({SHOUPIN_CLI, "set", file.string(), "ypml", "--row", std::to_string(c.row),
                        "--column", c.column, "--value", c.typed});
        // A `nullptr` in the table becomes JSON null and selects the refusal branch, so null can't
        // stand for an expected stored NULL.
        if (c.stored.is_null()) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
            EXPECT_EQ(exported(file.string(), c.row, c.column), before);
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(exported(file.string(), c.row, c.column), c.stored);
        }
    }
}

}  // namespace
