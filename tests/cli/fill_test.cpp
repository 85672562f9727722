#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "jet/database.h"
#include "oracle.h"
#include "run_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The fixed tail of the message printed when a record fails. Standard output is compared whole, so
// a change of even one punctuation mark here or in the program fails these tests.
const std::string kFailureHints =
    "1、必须要有一字段作为索引无重复数据。\n"
    "2、请检查源字段、首拼码字段名是否正确？？\n"
    "3、请检查首拼码字段性质是否为字符\n";

// Builds the whole expected output for a stop at `position`. The number is a 1-based record
// number, or -1 for a table without records, and is printed as it stands, sign included.
std::string failureText(int position) {
    return "第" + std::to_string(position) + "行:字段错误\n" + kFailureHints;
}

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // A byte offset that moves only by whole characters, so the cut never splits one. A text
    // shorter than `count` characters comes back whole, and an empty one stays empty.
    std::size_t end = 0;
    // Each round steps over one lead byte and then over its continuation bytes, those of the form
    // 10xxxxxx. For "阿A" and a count of 1, `end` goes to 1, then past two continuation bytes to 3,
    // and stops at the "A".
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        do ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return text.substr(0, end);
}

// Reads in binary so that comparisons are byte for byte. A file that does not exist gives an empty
// string, which the signal test relies on when a child dies before it opens its error file.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What `shoupin-cli backups` lists, newest first.
std::vector<std::string> backupsOf(const std::string& file) {
    // No output gives an empty list, which is what tests compare with to show that no backup was
    // left. The order is kept as printed, so index 0 is the newest.
    std::vector<std::string> paths;
    std::istringstream lines(runProgram({SHOUPIN_CLI, "backups", file}).out);
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    return paths;
}

// shoupin-cli fill on copies of the fixtures, the results read back by mdbtools and mdb-reader.
class Fill : public ::testing::Test {
  protected:
    std::string copy(const std::string& fixture, const fs::path& from = SHOUPIN_TEST_DATA) {
        // The copy keeps the fixture's file name, and copy_file throws when the target exists. One
        // test can therefore copy a given fixture name only once, unless it renames the first
        // copy.
        const fs::path target = folder / fixture;
        fs::copy_file(from / fixture, target);
        // A copy takes over the permissions of its source. Where the fixtures are checked out
        // read-only, the fill could not write without this.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target.string();
    }
    ProgramResult fill(const std::string& file, std::vector<std::string> args,
                       const std::string& input = {}) {
        // `args` is this call's own copy, so the caller's list stays as it was and can be passed
        // again, as fillAroundFailures does.
        args.insert(args.begin(), {SHOUPIN_CLI, "fill", file});
        return runProgram(args, input);
    }
    // Fills from the first record, starting again after each record that fails, as a user
    // would; returns the positions that failed.
    std::vector<int> fillAroundFailures(const std::string& file, int records,
                                        const std::vector<std::string>& args) {
        std::vector<int> failed;
        // With 202 records and failures at 185 to 188, the runs start at 1, 186, 187, 188 and 189,
        // and the last one exits with 0. If the last record itself fails, `from` becomes 203 and
        // the loop ends without another run.
        for (int from = 1; from <= records;) {
            std::vector<std::string> withFrom = args;
            withFrom.insert(withFrom.end(), {"--from", std::to_string(from)});
            const ProgramResult result = fill(file, withFrom);
            if (result.exitCode == 0) break;
            EXPECT_EQ(result.exitCode, 1) << result.err;
            const std::string prefix = "第";
            // An ASSERT cannot be used in a function that returns a value, so the unexpected case
            // returns by hand. Going on would hand std::stoi a text that may hold no number, and
            // it would throw.
            if (result.exitCode != 1 || result.out.rfind(prefix, 0) != 0) return failed;
            // The prefix is one character but three bytes in UTF-8, hence size() and not 1.
            // std::stoi stops at the first character after the digits, and rebuilding the text
            // from the number then checks the rest of the message.
            from = std::stoi(result.out.substr(prefix.size()));
            EXPECT_EQ(result.out, failureText(from));
            failed.push_back(from);
            // Steps past the failed record. Starting at it again would fail in the same place and
            // the loop would not end.
            ++from;
        }
        return failed;
    }
    // The destination as both readers see it equals the expected one, but that mdbtools shows
    // an empty text as NULL; and our own check finds the file sound.
    void expectColumn(const std::string& file, const std::string& table, const std::string& id,
                      const std::string& column, const ColumnById& expected) {
        const ColumnById byReader = mdbReaderColumn(file, table, id, column);
        EXPECT_EQ(byReader, expected) << "mdb-reader";
        // A changed copy, because the two readers need different expectations: mdb-reader tells an
        // empty text from NULL and is compared with `expected` itself. Only values are reset, so
        // the set of ids must still match in full.
        ColumnById forTools = expected;
        for (auto& [key, value] : forTools) {
            if (value && value->empty()) value.reset();
        }
        EXPECT_EQ(mdbToolsColumn(file, table, id, column), forTools) << "mdbtools";
        // Readers of the table's rows can succeed while an index or a usage map is wrong, so the
        // file's structure is checked as well, after every fill compared here.
        const ProgramResult check = runProgram({SHOUPIN_CLI, "check", file});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }

    TempFolder folder;
};

// The names are given as YPML, Name and VEK, while the readers below ask for ypml, name and vek.
TEST_F(Fill, TheBundledSampleCompletesWhateverTheNamesLetterCase) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("Data.mdb", SHOUPIN_SOURCE_DIR);
    const ProgramResult result =
        fill(file, {"--table", "YPML", "--source", "Name", "--dest", "VEK"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "完成首拼码自动生成！\n");
    // Keyed by source text and not by id, so each record's code is looked up through its name. The
    // ids serve only to join the name and code columns of the file.
    const auto expected =
        expectedBySource(std::string(SHOUPIN_TEST_DATA) + "/expected/ypml.ypml.name-vek.jsonl");
    const ColumnById names = mdbReaderColumn(file, "ypml", "id", "name");
    const ColumnById codes = mdbReaderColumn(file, "ypml", "id", "vek");
    ASSERT_EQ(codes.size(), 165u);
    for (const auto& [id, name] : names) {
        // Must stop the test here, since the next line dereferences the name, and a NULL one holds
        // nothing to dereference.
        ASSERT_TRUE(name);
        EXPECT_EQ(codes.at(id), expected.at(*name)) << id;
    }
    // The newest backup must equal the file the copy was made from, which shows that it was taken
    // before the first write. at(0) throws if no backup was made.
    EXPECT_EQ(bytesOf(backupsOf(file).at(0)), bytesOf(fs::path(SHOUPIN_SOURCE_DIR) / "Data.mdb"));
}

TEST_F(Fill, TheMainFixtureStopsAtEachNullNameAndMatchesTheExpectedFill) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("ypml.mdb");
    const std::vector<int> failed =
        fillAroundFailures(file, 202, {"--table", "ypml", "--source", "name", "--dest", "vek"});
    // Checks the exact positions, not just their number. A run that stopped too early, or passed
    // over a NULL name, would change this list.
    EXPECT_EQ(failed, (std::vector<int>{185, 186, 187, 188}));
    expectColumn(
        file, "ypml", "id", "vek",
        expectedColumn(std::string(SHOUPIN_TEST_DATA) + "/expected/ypml.ypml.name-vek.jsonl"));
}

TEST_F(Fill, BracketedAndShortDestinationsMatchTheExpectedFill) {
    SKIP_WITHOUT_MDB_READER();
    struct Case {
        // `records` bounds the restarts in fillAroundFailures, and `expected` is the name of the
        // file with the expected codes.
        std::string fixture, table, source, destination, expected;
        int records;
    };
    const Case cases[] = {
        {"spaces.mdb", "[drug list]", "drug name", "py code",
         "spaces.drug_list.drug_name-py_code.jsonl", 40},
        {"types.mdb", "ypml", "name", "short_dst", "types.ypml.name-short_dst.jsonl", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string file = copy(c.fixture);
        // The failed positions are not needed here: a record wrongly skipped would differ from the
        // expected column below.
        fillAroundFailures(
            file, c.records,
            {"--table", c.table, "--source", c.source, "--dest", c.destination, "--no-backup"});
        // Brackets belong to the command line's way of naming a table, and the readers want the
        // bare name. "[drug list]" has 11 characters, so the 9 from index 1 are kept: "drug list".
        const std::string table =
            c.table.front() == '[' ? c.table.substr(1, c.table.size() - 2) : c.table;
        expectColumn(file, table, "id", c.destination,
                     expectedColumn(std::string(SHOUPIN_TEST_DATA) + "/expected/" + c.expected));
        EXPECT_EQ(backupsOf(file), std::vector<std::string>{});
    }
}

// The destination is part of an index, which every write must keep right. Its sort order is
// General Legacy, whose codes the engine knows for every character these codes hold (Han, full
// width forms and others among them): each record is written, and the index stays right.
TEST_F(Fill, AnIndexedDestinationMatchesTheExpectedFill) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("indexed.mdb");
    const std::vector<int> failed =
        fillAroundFailures(file, 199, {"--table", "ypml", "--source", "name", "--dest", "vek"});
    const ColumnById expected =
        expectedColumn(std::string(SHOUPIN_TEST_DATA) + "/expected/indexed.ypml.name-vek.jsonl");
    // The run stops only at each record whose source is NULL.
    const ColumnById names = mdbReaderColumn(file, "ypml", "id", "name");
    // The expected number of stops is counted from the file itself. Each NULL name stops one run,
    // and fillAroundFailures then starts after it, so there must be one failure for each.
    const auto nullNames = static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [](const auto& n) { return !n.second; }));
    EXPECT_EQ(failed.size(), nullNames);
    expectColumn(file, "ypml", "id", "vek", expected);
}

// The codes of the ten drug names of chinese_names.* and ace_sort_orders.accdb, by id.
ColumnById drugCodes(std::initializer_list<long long> ids) {
    static const std::map<long long, std::string> kCodes = {
        {1, "AMXLJN"}, {2, "BLFHSJN"}, {3, "TKP"},     {4, "BLGKL"}, {5, "WSSCP"},
        {6, "FFGCP"},  {7, "GMLKL"},   {8, "ASPLCRP"}, {9, "YNBY"},  {10, "LWDHW"}};
    ColumnById codes;
    // at() throws for an id outside 1 to 10, where operator[] on a map would quietly add an empty
    // code and let a mistake in the test pass as an expectation.
    for (const long long id : ids) codes[id] = kCodes.at(id);
    return codes;
}

// Chinese table, column and index names, an ACE and a Jet 4 file: the table by its name, also
// with a blank, bracketed or not; the index on the destination kept right.
TEST_F(Fill, ChineseNamesOfTablesColumnsAndIndexes) {
    SKIP_WITHOUT_MDB_READER();
    struct Case {
        std::string table, source, destination;
    };
    // The second and third cases name the same table, with and without brackets. The third run
    // therefore goes over codes already in place and must still complete with the same message.
    const Case cases[] = {
        {"药品目录", "药品名称", "首拼码"},
        {"[药品 目录]", "药品 名称", "首拼 码"},
        {"药品 目录", "药品 名称", "首拼 码"},
    };
    for (const std::string fixture : {"chinese_names.accdb", "chinese_names.mdb"}) {
        const std::string file = copy(fixture);
        for (const Case& c : cases) {
            SCOPED_TRACE(fixture + " " + c.table);
            const ProgramResult result = fill(file, {"--table", c.table, "--source", c.source,
                                                     "--dest", c.destination, "--no-backup"});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, "完成首拼码自动生成！\n");
            // Cutting one byte at each end is right for UTF-8 names too, because the brackets are
            // single bytes and whole characters lie between them.
            const std::string table =
                c.table.front() == '[' ? c.table.substr(1, c.table.size() - 2) : c.table;
            expectColumn(file, table, "id", c.destination,
                         drugCodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        }
    }
}

// An indexed ACE destination under each sort order the engine writes keys for: General
// (Access 2010's default), General Legacy (Access 2007's) and Chinese PRC, whose keys are known
// for ASCII text, which the codes are.
TEST_F(Fill, AnAceIndexedDestinationUnderEachSortOrder) {
    SKIP_WITHOUT_MDB_READER();
    // All three tables are in this one copy and are filled in turn, so each check of the file also
    // covers the writes made to the tables before it.
    const std::string file = copy("ace_sort_orders.accdb");
    for (const std::string table : {"general", "general_legacy", "prc"}) {
        SCOPED_TRACE(table);
        const ProgramResult result =
            fill(file, {"--table", table, "--source", "name", "--dest", "vek", "--no-backup"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        expectColumn(file, table, "id", "vek", drugCodes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
}

// A unique ACE destination: the fourth name's code is the second's, so the run stops there,
// the first three written and the file sound.
TEST_F(Fill, AUniqueAceDestinationStopsAtItsFirstDuplicate) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("ace_sort_orders.accdb");
    const ProgramResult result =
        fill(file, {"--table", "unique_vek", "--source", "name", "--dest", "vek", "--no-backup"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, failureText(4));
    EXPECT_NE(result.err.find("unique index ux_vek"), std::string::npos) << result.err;
    // Record 4 stays NULL because its own write was refused, and record 5 because the run never
    // reached it. The column check also confirms that the refused write left no trace in the
    // index.
    expectColumn(file, "unique_vek", "id", "vek",
                 {{1, "BLFHSJN"}, {2, "AMXLJN"}, {3, "TKP"}, {4, std::nullopt}, {5, std::nullopt}});
}

// Attachment, multi-value and version history columns keep their ids, and the hidden tables
// that hold their values, as mdbtools reads them, are what they were.
TEST_F(Fill, HiddenTablesOfComplexColumnsStayAsTheyWere) {
    const std::string file = copy("complexDataTestV2010.accdb");
    // Dumps the hidden tables as one text, each under its name, so that a single comparison covers
    // both the list of tables and their rows.
    const auto hiddenTables = [&] {
        std::string dump;
        // -S includes system tables, without which MSysComplexColumns would not be listed, and -1
        // puts each name on its own line for the loop below.
        const ProgramResult names = runProgram({"mdb-tables", "-S", "-1", file});
        std::istringstream lines(names.out);
        for (std::string table; std::getline(lines, table);) {
            if (table.rfind("f_", 0) != 0 && table != "MSysComplexColumns") continue;
            dump += table + "\n" + runProgram({"mdb-json", file, table}).out;
        }
        return dump;
    };
    const std::string before = hiddenTables();
    // Guards the comparison at the end: if no hidden table was found, two empty dumps would be
    // equal and the test would prove nothing.
    ASSERT_NE(before.find("_attach-data"), std::string::npos);
    // The multi-value column stands where the id column usually goes. A change to what the row
    // stores for either complex column therefore changes this map.
    const ColumnById ids = mdbToolsColumn(file, "Table1", "multi-value-data", "attach-data");
    const ProgramResult result =
        fill(file, {"--table", "Table1", "--source", "id", "--dest", "memo-data", "--no-backup"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(hiddenTables(), before);
    EXPECT_EQ(mdbToolsColumn(file, "Table1", "multi-value-data", "attach-data"), ids);
    const ProgramResult check = runProgram({SHOUPIN_CLI, "check", file});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// A memo NULL reads as empty text, so the run goes on through it and writes "" where the
// other implementation left NULL; long results are cut to the text column's 50 characters.
TEST_F(Fill, AMemoSourceReadsNullAsEmptyText) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("types.mdb");
    const ProgramResult result =
        fill(file, {"--table", "ypml", "--source", "memo_src", "--dest", "vek"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ColumnById expected = expectedColumn(std::string(SHOUPIN_TEST_DATA) +
                                         "/expected/types.ypml.memo_src-memo_dst.jsonl");
    // The file holds the uncut codes of a memo destination. They are turned into what a
    // 50-character text column must hold, counted in characters and not bytes, with NULL becoming
    // an empty text.
    for (auto& [id, value] : expected) {
        value = value ? firstCharacters(*value, 50) : "";
    }
    expectColumn(file, "ypml", "id", "vek", expected);
}

// Each value's text in the fixed locale, against the value as mdb-reader gives it (a JSON
// number, true/false, or an ISO date in UTC).
TEST_F(Fill, NumberDateAndYesNoSourcesGiveTheirText) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("types.mdb");
    using Same = bool (*)(const std::string& ours, const std::string& theirs);
    const std::pair<const char*, Same> cases[] = {
        {"long_src",
         [](const std::string& ours, const std::string& theirs) { return ours == theirs; }},
        {"dbl_src",
         [](const std::string& ours, const std::string& theirs) {
             // Compared as numbers because the two programs may write the same value differently.
             // The comma is looked for separately, since std::stod would stop at it: "1,5" would
             // be read as 1 without an error.
             return std::stod(ours) == std::stod(theirs) && ours.find(',') == std::string::npos;
         }},
        {"dt_src",
         [](const std::string& ours, const std::string& theirs) {
             // The first 19 characters run from the year to the seconds, as in
             // "2020-01-02T03:04:05". Index 10 is the "T", which our text writes as a blank, and
             // fractions and the zone are dropped.
             std::string iso = theirs.substr(0, 19);
             iso[10] = ' ';
             return ours == iso;
         }},
        {"bool_src",
         [](const std::string& ours, const std::string& theirs) {
             return ours == (theirs == "true" ? "True" : "False");
         }},
    };
    for (const auto& [source, same] : cases) {
        SCOPED_TRACE(source);
        const std::vector<int> failed = fillAroundFailures(
            file, 30, {"--table", "ypml", "--source", source, "--dest", "vek", "--no-backup"});
        const ColumnById values = mdbReaderColumn(file, "ypml", "id", source);
        const ColumnById codes = mdbReaderColumn(file, "ypml", "id", "vek");
        std::size_t nulls = 0;
        for (const auto& [id, value] : values) {
            // A record with a NULL source stops the run and is not written. As all four sources
            // fill the same column in turn, it may still hold a code from an earlier source, so it
            // is counted and not compared.
            if (!value) {
                ++nulls;
                continue;
            }
            ASSERT_TRUE(codes.at(id)) << id;
            EXPECT_TRUE(same(*codes.at(id), *value))
                << id << ": " << *codes.at(id) << " for " << *value;
        }
        EXPECT_EQ(failed.size(), nulls);
    }
}

TEST_F(Fill, ANumberDestinationGivenLettersFailsAtTheFirstRecordWritingNothing) {
    const std::string file = copy("types.mdb");
    const std::string before = bytesOf(file);
    const ProgramResult result =
        fill(file, {"--table", "ypml", "--source", "name", "--dest", "long_dst"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, failureText(1));
    EXPECT_NE(result.err.find("long_dst"), std::string::npos) << result.err;
    // The whole file must be the same, not only the column: a failure on the very first record may
    // not leave a changed page anywhere.
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(Fill, AnEmptyTableFailsAtMinusOneWritingNothing) {
    const std::string file = copy("empty.mdb");
    const std::string before = bytesOf(file);
    for (const char* table : {"ypml", "memoonly"}) {
        // The two tables have different column names. Both pairs exist, so the failure comes from
        // the missing records and not from a missing column.
        const char* source = std::string(table) == "ypml" ? "name" : "src";
        const char* destination = std::string(table) == "ypml" ? "vek" : "dst";
        const ProgramResult result =
            fill(file, {"--table", table, "--source", source, "--dest", destination});
        EXPECT_EQ(result.exitCode, 1) << table;
        EXPECT_EQ(result.out, failureText(-1)) << table;
    }
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(runProgram({"mdb-count", file, "ypml"}).out, "0\n");
    EXPECT_EQ(runProgram({"mdb-count", file, "memoonly"}).out, "0\n");
}

TEST_F(Fill, ColumnsTheTableLacksFailAtTheStartRecord) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("ypml.mdb");
    // Two names are misspelled and two carry a blank at an end. The blanks count as part of the
    // name, so "name " does not find the column name.
    const std::pair<std::string, std::string> cases[] = {
        {"nam", "vek"}, {"name", "vekk"}, {"name ", "vek"}, {"name", " vek"}};
    for (const auto& [source, destination] : cases) {
        const ProgramResult result = fill(
            file, {"--table", "ypml", "--source", source, "--dest", destination, "--from", "7"});
        EXPECT_EQ(result.exitCode, 1) << source << "/" << destination;
        // The position reported is the one given with --from, 7, although no record was looked at.
        EXPECT_EQ(result.out, failureText(7));
    }
    EXPECT_EQ(
        mdbReaderColumn(file, "ypml", "id", "vek"),
        mdbReaderColumn((fs::path(SHOUPIN_TEST_DATA) / "ypml.mdb").string(), "ypml", "id", "vek"));
}

TEST_F(Fill, StartsAtTheGivenRecordLeavingTheEarlierOnes) {
    SKIP_WITHOUT_MDB_READER();
    // A path with Chinese, blanks and a ";" reaches the engine whole.
    const fs::path file = folder / "药品 目录;v2.mdb";
    fs::rename(copy("Data.mdb", SHOUPIN_SOURCE_DIR), file);
    const ProgramResult result = fill(
        file.string(), {"--table", "ypml", "--source", "name", "--dest", "vek", "--from", "160"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const ColumnById codes = mdbReaderColumn(file.string(), "ypml", "id", "vek");
    int filled = 0;
    for (const auto& [id, code] : codes) filled += code ? 1 : 0;
    // The table has 165 records, so a start at 160 fills 160 to 165, which is six. The next two
    // checks fix the boundary on both sides.
    EXPECT_EQ(filled, 6);
    EXPECT_FALSE(codes.at(159));
    EXPECT_TRUE(codes.at(160));
}

// 3 when the file cannot be opened, 1 when it has no such table, 2 for what the command line
// gets wrong; nothing is written in any case.
TEST_F(Fill, TablesThatCannotBeOpenedExitAsTheirCauseSays) {
    const std::string file = copy("V2003_with-password.mdb");
    const std::string before = bytesOf(file);
    struct Case {
        // `reason` is a piece of text that standard error must contain. `out` is the whole of
        // standard output and defaults to the message for a table that cannot be opened; the two
        // cases with unsupported syntax expect none.
        std::string file, table, password, reason;
        int exitCode;
        std::string out = "数据库打开错误!\n";
    };
    const Case cases[] = {
        {file, "Table1", "wrong", "password", 3},
        {file, "Table1", "", "password", 3},
        {copy("V2003_no-password.mdb"), "Table1", "password", "no password", 3},
        {(folder / "missing.mdb").string(), "Table1", "", "missing.mdb", 3},
        {file, "Nothing", "password", "no table named \"Nothing\" (the tables are: Table1)", 1},
        {file, "Tabel1", "password", "(did you mean \"Table1\"?)", 1},
        {file, "Table1 where nosuch = 1", "password", "\"nosuch\"", 1},
        {file, "Table1 where Data = 5", "password", "is compared with a number", 1},
        {file, "Table1; drop", "password", "is not supported", 2, ""},
        {file, "Table1 where", "password", "is not supported", 2, ""},
    };
    for (const Case& c : cases) {
        const ProgramResult result = fill(c.file, {"--table", c.table, "--source", "Data", "--dest",
                                                   "Data", "--password", c.password});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.table << " " << c.password;
        EXPECT_EQ(result.out, c.out) << c.table;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // Each message must begin with the program's name and the file's path, so the search is
        // anchored at position 0.
        EXPECT_EQ(result.err.rfind("shoupin-cli: " + c.file + ": ", 0), 0u) << result.err;
    }
    const ProgramResult unnamed = fill(file, {"--table", "", "--source", "Data", "--dest", "Data"});
    EXPECT_EQ(unnamed.exitCode, 2);
    EXPECT_EQ(unnamed.out, "输入表名!\n");
    // The table has three records, so 4 is the first start beyond its end. It counts as a
    // command-line mistake, exit code 2, and not as a failing record.
    const ProgramResult beyond = fill(file, {"--table", "Table1", "--source", "Data", "--dest",
                                             "Data", "--password", "password", "--from", "4"});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_NE(beyond.err.find("--from 4"), std::string::npos) << beyond.err;
    // Zero and a negative number lie below the first record. "2x" begins with a number, so it is
    // refused only if the whole argument is checked.
    for (const char* from : {"0", "abc", "-3", "2x"}) {
        const ProgramResult wrong = fill(file, {"--table", "Table1", "--source", "Data", "--dest",
                                                "Data", "--password", "password", "--from", from});
        EXPECT_EQ(wrong.exitCode, 2) << from;
        EXPECT_EQ(wrong.out, "");
        EXPECT_EQ(wrong.err, "shoupin-cli: " + file +
                                 ": --from takes a record number, 1 or more, not \"" + from +
                                 "\"\n");
    }
    EXPECT_EQ(bytesOf(file), before);
}

// What a signalled fill did: its exit code (128 + the signal when it died of it) and
// standard error.
struct Signalled {
    int exitCode = 0;
    std::string err;
};

Signalled fillAndSignal(const std::string& file, int signal, std::chrono::microseconds delay,
                        const fs::path& errFile) {
    // Forked by hand because the test needs the child's process id while it is still running, to
    // send the signal.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the child's streams are redirected. If that or the exec fails, it leaves through
        // _exit, which skips the exit handlers and buffered output inherited from the test
        // process; 127 then tells this apart from the program's own codes.
        if (!std::freopen("/dev/null", "w", stdout) ||
            !std::freopen(errFile.c_str(), "w", stderr)) {
            ::_exit(127);
        }
        ::execl(SHOUPIN_CLI, SHOUPIN_CLI, "fill", file.c_str(), "--table", "ypml", "--source",
                "name", "--dest", "vek", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The delay counts from the fork, so a short one can end before the program has even started.
    // The signal's default action then kills the child, and the error file may not exist.
    std::this_thread::sleep_for(delay);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code of its own. Adding 128, as shells do, makes that
    // case look the same as a program that catches the signal and exits with that code.
    return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), bytesOf(errFile)};
}

TEST_F(Fill, ASignalStopsAfterTheCurrentRecordAndSaysWhatIsInTheFile) {
    SKIP_WITHOUT_MDB_READER();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(
        fill(copy("Data.mdb"), {"--table", "ypml", "--source", "name", "--dest", "vek"}).exitCode,
        0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(20261221);
    // The moments are drawn from a window that closes in on the run as signals come too early
    // or too late, so that a loaded machine, whose runs take longer or shorter than the first,
    // still stops some runs in the middle.
    long earliest = 0, latest = runTime.count() * 5 / 4;
    const std::regex stopped(
        "stopped: ([0-9]+) records saved \\(1–(-?[0-9]+)\\); resume with --from ([0-9]+)\n$");
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int stoppedRuns = 0;
    for (int i = 0; i < 30 || (stoppedRuns == 0 && i < 90); ++i) {
        const fs::path file = folder / ("signalled" + std::to_string(i) + ".mdb");
        fs::copy_file(fs::path(SHOUPIN_TEST_DATA) / "Data.mdb", file);
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        const int signal = signals[i % 3];
        // Each run its own error file: a child killed before it opens one must not be read as
        // having said what the previous run said.
        const long delay = std::uniform_int_distribution<long>(earliest, latest)(random);
        const Signalled result =
            fillAndSignal(file.string(), signal, std::chrono::microseconds(delay),
                          folder / ("err" + std::to_string(i) + ".txt"));
        const ColumnById codes = mdbReaderColumn(file.string(), "ypml", "id", "vek");
        long long saved = 0;
        for (const auto& [id, code] : codes) saved += code.has_value() ? 1 : 0;
        SCOPED_TRACE("run " + std::to_string(i) + ", exit " + std::to_string(result.exitCode) +
                     ": " + result.err);
        std::smatch match;
        if (result.exitCode == 128 + signal && std::regex_search(result.err, match, stopped)) {
            ++stoppedRuns;
            EXPECT_EQ(std::stoll(match[1]), saved);
            EXPECT_EQ(std::stoll(match[2]), saved);
            EXPECT_EQ(std::stoll(match[3]), saved + 1);
        } else if (result.exitCode == 0) {
            EXPECT_EQ(saved, 165);  // it had ended before the signal came
        } else {
            // It came before the run began, or after the run had ended while the process was
            // on its way out: either way the file holds all or nothing.
            EXPECT_EQ(result.exitCode, 128 + signal);
            EXPECT_TRUE(saved == 0 || saved == 165) << saved;
        }
        // Whatever was saved is the first records, in order.
        for (const auto& [id, code] : codes) EXPECT_EQ(code.has_value(), id <= saved) << id;
        if (saved == 0) earliest = delay;
        if (saved == 165) latest = delay;
        if (latest - earliest < 200) {  // the run's length varies: look around again
            earliest = std::max(0L, earliest - 1000);
            latest += 1000;
        }
    }
    EXPECT_GT(stoppedRuns, 0);
}

TEST_F(Fill, TheRightPasswordFromStandardInputOpensTheTable) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("V2003_with-password.mdb");
    // The line break that ends the input is not part of the password: the reader below opens the
    // same file with "password" alone.
    const ProgramResult result =
        fill(file, {"--table", "table1", "--source", "data", "--dest", "data", "--password-stdin"},
             "password\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "完成首拼码自动生成！\n");
    EXPECT_EQ(mdbReaderColumn(file, "Table1", "ID", "Data", "password"),
              (ColumnById{{1, "One"}, {2, "Two"}, {3, "Three"}}));
}

// The vek column of ypml by id, read by our own export: NULL as nothing.
std::map<long long, std::optional<std::string>> exportedCodes(const std::string& file) {
    // Needs only our own program, so the tests built on it do not have to be skipped where
    // mdb-reader is not installed.
    const ProgramResult result = runProgram({SHOUPIN_CLI, "export", file, "ypml"});
    std::map<long long, std::optional<std::string>> codes;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json row = nlohmann::json::parse(line);
        // NULL and an empty text are kept apart, which a plain string could not do.
        codes[row.at("id").get<long long>()] =
            row.at("vek").is_null() ? std::nullopt
                                    : std::optional<std::string>(row.at("vek").get<std::string>());
    }
    return codes;
}

std::vector<std::string> linesOf(const std::string& text) {
    // Splits at line feeds only. A final one adds no empty line, and a carriage return stays at
    // the end of its line, as the test of the CSV report expects.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

// ypml.mdb: 202 records, vek NULL everywhere, name NULL in records 185 to 188 among others.
TEST_F(Fill, ADryRunListsTheChangesAndWritesNothing) {
    const std::string file = copy("ypml.mdb");
    const std::string before = bytesOf(file);
    for (const char* format : {"tsv", "json"}) {
        SCOPED_TRACE(format);
        const ProgramResult result =
            fill(file, {"--table", "ypml where id <= 3", "--source", "name", "--dest", "vek",
                        "--dry-run", "--format", format});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> lines = linesOf(result.out);
        // The TSV form begins with a heading and shows a NULL old value as an empty field. The
        // JSON form has no heading, hence three lines and not four, and writes null.
        if (std::string(format) == "tsv") {
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 "record\tsource\told\tnew",
                                 "1\t阿莫西林胶囊0.25g\t\tAMXLJN0.25g",
                                 "2\t维生素C（100mg）\t\tWSSC100mg",
                                 "3\t人民币￥100元。\t\tRMB100Y",
                             }));
        } else {
            ASSERT_EQ(lines.size(), 3u);
            // Both sides are parsed, so the order of the keys and the spacing do not matter.
            EXPECT_EQ(
                nlohmann::json::parse(lines[0]),
                nlohmann::json::parse(
                    R"({"record":1,"source":"阿莫西林胶囊0.25g","old":null,"new":"AMXLJN0.25g"})"));
        }
        EXPECT_EQ(lastLine(result.err), "filled 3, unchanged 0, skipped 0");
    }
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(backupsOf(file), std::vector<std::string>{});
}

TEST_F(Fill, WhereAndOrderBySelectTheRecordsAndTheirOrder) {
    const std::string file = copy("ypml.mdb");
    // 9, 11 and 12 end in 片; in descending id, --from 2 starts at the second of them, 11.
    const ProgramResult result = fill(
        file, {"--table", "YPML where ID between 9 and 12 And name Like '*片' order by id desc",
               "--source", "name", "--dest", "vek", "--from", "2", "--no-backup"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "完成首拼码自动生成！\n");
    const auto codes = exportedCodes(file);
    // The untouched fixture gives the codes from before the run, so the loop can check every
    // record: 9 and 11 must differ, and all others, 12 among them, must not.
    const auto before = exportedCodes(std::string(SHOUPIN_TEST_DATA) + "/ypml.mdb");
    for (const auto& [id, code] : codes) {
        EXPECT_EQ(code != before.at(id), id == 9 || id == 11) << id;
    }
    EXPECT_EQ(codes.at(9), "ASPLCRP");
    EXPECT_EQ(codes.at(11), "DYAJFP");
}

TEST_F(Fill, OnlyEmptyLeavesDestinationsThatHoldAText) {
    const std::string file = copy("ypml.mdb");
    // Record 1 gets a text and record 2 an empty one, while 3 and 4 stay NULL.
    for (const auto& [row, value] : {std::pair{"1", "KEEP"}, std::pair{"2", ""}}) {
        ASSERT_EQ(runProgram({SHOUPIN_CLI, "set", file, "ypml", "--row", row, "--column", "vek",
                              "--value", value})
                      .exitCode,
                  0);
    }
    const ProgramResult result = fill(file, {"--table", "ypml where id <= 4", "--source", "name",
                                             "--dest", "vek", "--only-empty", "--no-backup"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An empty text counts as empty, so records 2, 3 and 4 are filled and only record 1 is left
    // alone.
    EXPECT_EQ(lastLine(result.err), "filled 3, unchanged 1, skipped 0");
    const auto codes = exportedCodes(file);
    EXPECT_EQ(codes.at(1), "KEEP");
    EXPECT_EQ(codes.at(2), "WSSC100mg");
    EXPECT_EQ(codes.at(3), "RMB100Y");
}

TEST_F(Fill, KeepGoingSkipsFailingRecordsAndReportsThem) {
    const std::string file = copy("ypml.mdb");
    const std::string report = (folder / "skipped.csv").string();
    const ProgramResult result = fill(file, {"--table", "ypml", "--source", "name", "--dest", "vek",
                                             "--keep-going", "--report", report, "--no-backup"});
    // The run reaches the end, yet skipped records still make it exit with 1, so a script can
    // notice them.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "");  // no completion message: not every record was filled
    const std::vector<std::string> reported = linesOf(bytesOf(report));
    ASSERT_GE(reported.size(), 2u);
    // The report ends its lines with a carriage return and a line feed. linesOf removes only the
    // line feed.
    EXPECT_EQ(reported[0], "record,reason\r");
    // CSV doubles a quotation mark inside a quoted field, so the reason reads: column "name" is
    // NULL.
    EXPECT_EQ(reported[1], "185,\"column \"\"name\"\" is NULL\"\r");
    // The heading is not a skipped record. Each further line is one, and those together with the
    // filled records must add up to 202.
    const int skipped = static_cast<int>(reported.size()) - 1;
    EXPECT_EQ(lastLine(result.err), "filled " + std::to_string(202 - skipped) +
                                        ", unchanged 0, skipped " + std::to_string(skipped));
    const auto codes = exportedCodes(file);
    EXPECT_EQ(codes.at(202).has_value(), true);  // records after the skipped ones are filled
    EXPECT_FALSE(codes.at(185).has_value());
    // A second run finds the codes in place (but those cut to the column's size).
    const ProgramResult again = fill(file, {"--table", "ypml where id <= 100", "--source", "name",
                                            "--dest", "vek", "--keep-going", "--no-backup"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(lastLine(again.err), "filled 0, unchanged 100, skipped 0");
}

TEST_F(Fill, RunOptionsThatNeedAnotherAreUsageErrors) {
    const std::string file = copy("ypml.mdb");
    // Each list breaks one rule: --format without --dry-run, --report without --keep-going, and a
    // format that a dry run does not know.
    for (const std::vector<std::string>& extra : {
             std::vector<std::string>{"--format", "json"},
             std::vector<std::string>{"--report", (folder / "r.csv").string()},
             std::vector<std::string>{"--dry-run", "--format", "xml"},
         }) {
        std::vector<std::string> args = {"--table", "ypml", "--source", "name", "--dest", "vek"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(fill(file, args).exitCode, 2) << extra[0];
    }
}

}  // namespace

namespace {

TEST_F(Fill, AccurateModeCodesEveryCharacterAndTheUsersWordsWin) {
    SKIP_WITHOUT_MDB_READER();
    const std::string file = copy("ypml.mdb");
    const fs::path words = folder / "首拼码词典.txt";
    // The temporary stream is closed at the end of this statement, so the list is completely on
    // disk before the program reads it.
    std::ofstream(words) << "# ours\n阿莫西林=AMXX\n";
    const std::vector<int> failed =
        fillAroundFailures(file, 202,
                           {"--table", "ypml", "--source", "name", "--dest", "vek", "--accurate",
                            "--overrides", words.string(), "--no-backup"});
    // This mode changes how a name is coded, not which records fail: a NULL name still stops the
    // run.
    EXPECT_EQ(failed, (std::vector<int>{185, 186, 187, 188}));
    const ColumnById codes = mdbReaderColumn(file, "ypml", "id", "vek");
    // Record 1 shows the word list at work: its first four characters give AMXX from the list,
    // where the default fill gives AMXL. Record 2 keeps its brackets as "(100mg)", which the
    // default fill drops.
    const std::vector<std::pair<long long, std::string>> expected = {
        {1, "AMXXJN0.25g"}, {2, "WSSC(100mg)"}, {34, "WSSB12ZSY"}, {173, "AB1"},
        {177, "ZGR"},       {181, "SFGMJN"},    {190, "GMLKL"},
    };
    for (const auto& [id, code] : expected) EXPECT_EQ(codes.at(id), code) << id;
}

TEST_F(Fill, ABadWordListStopsBeforeTheFileIsTouched) {
    const std::string file = copy("ypml.mdb");
    const std::string before = bytesOf(file);
    const fs::path words = folder / "words.txt";
    std::ofstream(words) << "重庆=CQ\n\n银行=Y\n";
    const ProgramResult result = fill(file, {"--table", "ypml", "--source", "name", "--dest", "vek",
                                             "--accurate", "--overrides", words.string()});
    EXPECT_EQ(result.exitCode, 2);
    // The blank second line is counted, so the number is the one an editor shows for the line at
    // fault.
    EXPECT_NE(result.err.find("words.txt, line 3: "), std::string::npos) << result.err;
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(backupsOf(file), std::vector<std::string>{});
}

}  // namespace

namespace {

// Runs, backups and restores as a user types them: each run's backup holds the file as the run
// found it, byte for byte; --keep-backups prunes the oldest; restore brings one back and keeps
// what it replaced, and refuses while a writer holds the file.
TEST_F(Fill, EachRunIsBackedUpAndAnyBackupRestoredByteForByte) {
    const std::string file = copy("Data.mdb", SHOUPIN_SOURCE_DIR);
    // Becomes the history of the file: index 0 is the original, and 1, 2 and 3 are the file after
    // the fills of vek, spec and unit.
    std::vector<std::string> states = {bytesOf(file)};
    for (const char* destination : {"vek", "spec", "unit"}) {
        ASSERT_EQ(fill(file, {"--table", "ypml", "--source", "name", "--dest", destination,
                              "--keep-backups", "2"})
                      .exitCode,
                  0);
        states.push_back(bytesOf(file));
        // If a run changed nothing, two states would be equal and the comparisons below could not
        // tell one backup from another.
        ASSERT_NE(states.back(), states[states.size() - 2]);
    }
    std::vector<std::string> backups = backupsOf(file);
    ASSERT_EQ(backups.size(), 2u);  // the first run's was pruned
    // The third run's backup is the newest and holds the file as the second run left it. The one
    // after it holds what the first run left.
    EXPECT_EQ(bytesOf(backups[0]), states[2]);
    EXPECT_EQ(bytesOf(backups[1]), states[1]);

    const ProgramResult named = runProgram({SHOUPIN_CLI, "restore", file, backups[1]});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out, "restored " + file + " from " + backups[1] + "\n");
    EXPECT_EQ(bytesOf(file), states[1]);
    // Read again, because the restore added a backup of its own and the earlier list no longer
    // shows the newest.
    backups = backupsOf(file);
    EXPECT_EQ(bytesOf(backups[0]), states[3]);  // what the restore replaced
    // With no backup named, the newest is taken. That is the one the first restore made, so this
    // undoes it and brings back the state after the third fill.
    EXPECT_EQ(runProgram({SHOUPIN_CLI, "restore", file}).exitCode, 0);
    EXPECT_EQ(bytesOf(file), states[3]);
    EXPECT_EQ(runProgram({SHOUPIN_CLI, "check", file}).exitCode, 0);

    const std::vector<std::string> before = backupsOf(file);
    // Declared outside the block so that the result can be checked after the lock is released. The
    // lock is held for just as long as the restore runs.
    ProgramResult refused;
    {
        const jet::FileWriteLock writer(file);
        refused = runProgram({SHOUPIN_CLI, "restore", file});
    }
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the file is locked: another program is writing to it"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(bytesOf(file), states[3]);
    EXPECT_EQ(backupsOf(file), before);
}

}  // namespace

namespace {

// shoupin-cli, run where no file may grow past 50 KB (the shell's ulimit, in 512-byte blocks),
// so that no copy of a bigger file can be made.
ProgramResult runWithSmallFiles(std::vector<std::string> args) {
    // Ignoring XFSZ carries over exec, so a write past the limit fails with an error the program
    // can report; otherwise the signal would kill it. The argument after the script becomes $0, so
    // exec starts shoupin-cli with the rest as its arguments.
    args.insert(args.begin(),
                {"sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"", SHOUPIN_CLI});
    return runProgram(args);
}

// A backup that cannot be made stops fill and set before any write, saying so.
TEST_F(Fill, ABackupThatCannotBeMadeStopsBeforeAnyWrite) {
    // The test needs a database larger than the limit, as a smaller one could still be copied and
    // the commands would succeed.
    const std::string file = copy("Data.mdb", SHOUPIN_SOURCE_DIR);
    const std::string before = bytesOf(file);
    const ProgramResult filled =
        runWithSmallFiles({"fill", file, "--table", "ypml", "--source", "name", "--dest", "vek"});
    EXPECT_EQ(filled.exitCode, 1);
    EXPECT_EQ(filled.out, "无法备份数据库文件，没有写入任何记录。\n");
    EXPECT_NE(filled.err.find("cannot make the backup copy"), std::string::npos) << filled.err;
    const ProgramResult set =
        runWithSmallFiles({"set", file, "ypml", "--row", "1", "--column", "vek", "--value", "X"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("cannot make the backup copy"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("nothing was written"), std::string::npos) << set.err;
    EXPECT_EQ(bytesOf(file), before);
    // The attempt may have written part of a copy before it hit the limit, and such a piece must
    // not be listed as a backup.
    EXPECT_EQ(backupsOf(file), std::vector<std::string>{});
}

}  // namespace
