// Catalog, table definitions, indexes, passwords and code pages.
#include <gtest/gtest.h>

#include "jet/value_text.h"
#include "test_files.h"

namespace jet {
namespace {

using test::dataFile;

// Opens sample databases and compares the tables, columns, indexes and code pages reported for
// them with known values. findColumn gives a position that the tests use to index columns(), while
// indexNamed looks an index up by its exact name and throws if there is none, so a missing index
// fails the test at once. The password and code page tests set OpenOptions and expect a refusal as
// an Error from Database::open itself, before a table is touched.
const Index& indexNamed(const Table& table, const std::string& name) {
    for (const Index& index : table.indexes()) {
        if (index.name == name) return index;
    }
    throw std::runtime_error("no index " + name);
}

TEST(Catalog, ListsUserTablesOnlyAndFindsThemRegardlessOfCase) {
    const auto database = Database::open(dataFile("empty.mdb"), {});
    // The whole list is compared, so the order of the names counts and a system table among them
    // would fail the test.
    EXPECT_EQ(database->tableNames(), (std::vector<std::string>{"ypml", "memoonly"}));
    EXPECT_EQ(database->table("MEMOONLY").name(), "memoonly");
    // MSysObjects is Jet's own catalog table: leaving it out of the list is not enough, asking for
    // it by name must fail too.
    EXPECT_THROW(database->table("MSysObjects"), Error);
    const auto spaces = Database::open(dataFile("spaces.mdb"), {});
    // Positions count from zero, so 1 is the second column.
    EXPECT_EQ(spaces->table("Drug List").findColumn("DRUG NAME"), 1);
}

TEST(TableDefinition, IndexesWithTheirColumnsUniquenessAndSortOrder) {
    const auto database = Database::open(dataFile("indexed.mdb"), {});
    const Table& table = database->table("ypml");
    const Index& primary = indexNamed(table, "PrimaryKey");
    EXPECT_TRUE(primary.primaryKey && primary.unique);
    ASSERT_EQ(primary.columns.size(), 1u);
    // An index refers to its column by position in columns(), not by Column::number; the two can
    // differ once columns were deleted.
    EXPECT_EQ(table.columns()[primary.columns[0].column].name, "id");
    const Index& vek = indexNamed(table, "ix_vek");
    EXPECT_FALSE(vek.unique);
    EXPECT_EQ(vek.textSortOrder, (SortOrder{1033, 0}));
    EXPECT_TRUE(indexNamed(table, "ux_name").unique);
    EXPECT_TRUE(table.columns()[*table.findColumn("vek")].indexed);
    EXPECT_FALSE(table.columns()[*table.findColumn("spec")].indexed);
    EXPECT_EQ(database->sortOrder(), (SortOrder{1033, 0}));
}

TEST(TableDefinition, IgnoreNullsAndUniqueFlags) {
    const auto database = Database::open(dataFile("testIndexPropertiesV2000.mdb"), {});
    bool sawIgnoreNulls = false;
    bool sawUnique = false;
    for (const std::string& name : database->tableNames()) {
        for (const Index& index : database->table(name).indexes()) {
            sawIgnoreNulls = sawIgnoreNulls || index.ignoreNulls;
            // A primary key is unique as well, so it is left out here; otherwise it alone would
            // satisfy the check.
            sawUnique = sawUnique || (index.unique && !index.primaryKey);
        }
    }
    EXPECT_TRUE(sawIgnoreNulls);
    EXPECT_TRUE(sawUnique);
}

TEST(TableDefinition, DeletedColumnsLeaveGapsInColumnNumbers) {
    for (const char* file : {"delColTestV2000.mdb"}) {
        const auto database = Database::open(dataFile(file), {});
        const Table& table = database->table("Table1");
        bool gap = false;
        for (std::size_t i = 0; i < table.columns().size(); ++i) {
            // Columns numbered 0, 2, 3 stand at positions 0, 1, 2, so the first difference would
            // show at position 1.
            gap = gap || table.columns()[i].number != static_cast<int>(i);
        }
        EXPECT_TRUE(gap) << file;
    }
}

TEST(TableDefinition, TextColumnsTellTheirDeclaredSizeAndCompression) {
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    const Table& table = database->table("ypml");
    const Column& name = table.columns()[*table.findColumn("name")];
    EXPECT_EQ(name.type, ColumnType::Text);
    EXPECT_EQ(name.size, 200);  // bytes: two per character
    EXPECT_TRUE(name.compressedUnicode);
    EXPECT_TRUE(table.columns()[*table.findColumn("id")].autonumber);
}

// `message` is looked for inside the error text, and is read just for the cases that must not
// open.
struct PasswordCase {
    const char* file;
    const char* password;
    bool opens;
    const char* message;
};

TEST(Password, OnlyTheRightOneOpensTheDatabase) {
    constexpr const char* kWith = "V2003_with-password.mdb";
    constexpr const char* kWithout = "V2003_no-password.mdb";
    // "Password" and "passwor" show that letter case and full length both count. A password given
    // for a database without one is refused, not ignored.
    for (const PasswordCase& c :
         {PasswordCase{kWith, "password", true, ""}, PasswordCase{kWith, "", false, "password"},
          PasswordCase{kWith, "Password", false, "wrong database password"},
          PasswordCase{kWith, "passwor", false, "wrong database password"},
          PasswordCase{kWithout, "", true, ""},
          PasswordCase{kWithout, "password", false,
                       "V2003_no-password.mdb: the database has no password, so the password "
                       "must be empty"}}) {
        OpenOptions options;
        options.password = c.password;
        if (c.opens) {
            EXPECT_EQ(Database::open(dataFile(c.file), options)->tableNames(),
                      std::vector<std::string>{"Table1"})
                << c.file;
            continue;
        }
        try {
            Database::open(dataFile(c.file), options);
            // ADD_FAILURE records the failure without throwing an Error, so the handler below
            // can't swallow it.
            ADD_FAILURE() << "opened with password '" << c.password << "'";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Password, OfficeEncryptedAccdbIsRefusedClearly) {
    OpenOptions options;
    // A password is given so that the refusal can't come from its absence; the message must speak
    // of encryption.
    options.password = "password";
    try {
        Database::open(dataFile("V2010_with-password.accdb"), options);
        ADD_FAILURE() << "opened an Office-encrypted file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("encrypted"), std::string::npos) << e.what();
    }
}

TEST(CodePage, Jet3DefaultsTo936WhenTheHeaderSays1252AndTakesAnOverride) {
    const auto byDefault = Database::open(dataFile("testV1997.mdb"), {});
    EXPECT_EQ(byDefault->codePage(), 936);
    OpenOptions western;
    western.codePage = 1252;
    EXPECT_EQ(Database::open(dataFile("testV1997.mdb"), western)->codePage(), 1252);
    OpenOptions unknown;
    unknown.codePage = 99999;
    // An unknown code page fails on opening, not later when the first text is decoded.
    EXPECT_THROW(Database::open(dataFile("testV1997.mdb"), unknown), Error);
}

TEST(Writing, IsRefusedOnAFileOpenedToRead) {
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    Table& table = database->table("ypml");
    // On an empty table at(0) would throw std::out_of_range before deleteRow is reached, so the
    // sample needs at least one row.
    EXPECT_THROW(table.deleteRow(table.rowIds().at(0)), Error);
}

}  // namespace
}  // namespace jet
