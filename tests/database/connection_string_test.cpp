/*
 * Pins down both directions of the connection string: the exact text built from a database path,
 * and the settings read back from such a text. Most checks feed the builder's result straight into
 * the parser, so a change to quoting or key spelling on one side shows up as a mismatch. The last
 * test gives the parser hand-written text to fix what it refuses and what it tolerates.
 */
#include "database/connection_string.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace {

using namespace database;

TEST(ConnectionString, IsTheJetStringOfThePathExactly) {
    EXPECT_EQ(buildConnectionString("/data/药品/Data.mdb"),
              "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=/data/药品/Data.mdb;"
              "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";"
              "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Engine Type=5;"
              "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
              "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
              "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
              "Jet OLEDB:Don't Copy Locale on Compact=False;"
              "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False");
}

TEST(ConnectionString, ParsesItsOwnKeysWhateverTheLetterCase) {
    const ConnectionSettings settings = parseConnectionString(buildConnectionString("/a/b.mdb"));
    EXPECT_EQ(settings.value("Provider"), "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(settings.value("USER ID"), "Admin");
    EXPECT_EQ(settings.value("data source"), "/a/b.mdb");
    EXPECT_EQ(settings.value("mode"), "Share Deny None");
    // An empty value reads as "", so contains is what shows that the key itself was in the string.
    EXPECT_TRUE(settings.values.contains("jet oledb:system database"));
    EXPECT_EQ(settings.value("Jet OLEDB:System database"), "");
    EXPECT_EQ(settings.value("Jet OLEDB:SFP"), "False");
    EXPECT_FALSE(settings.values.contains("password"));
}

// A path that could end its piece early is quoted, so it can add no key of its own.
TEST(ConnectionString, PathsThatWouldSplitThePieceComeBackWhole) {
    // The four paths carry a semicolon, double quotes, outer blanks and an apostrophe.
    for (const std::string path :
         {"/x/a;Mode=Read.mdb", "/x/say \"hi\".mdb", " /x/blank.mdb ", "/x/it's.mdb"}) {
        const ConnectionSettings settings = parseConnectionString(buildConnectionString(path));
        EXPECT_EQ(settings.value("Data Source"), path);
        // Unquoted, the first path would end at "/x/a" and leave a second Mode key behind it.
        EXPECT_EQ(settings.value("Mode"), "Share Deny None") << path;
    }
}

TEST(ConnectionString, RefusesMalformedPieces) {
    // A piece without an equals sign is refused, even after a valid one.
    EXPECT_THROW(parseConnectionString("provider=x;garbage;"), Error);
    EXPECT_THROW(parseConnectionString("Data Source=\"/unclosed"), Error);
    // Nothing but a separator may follow a closing quote.
    EXPECT_THROW(parseConnectionString("Data Source=\"/a\"b"), Error);
    // Blank pieces and blanks around keys and values are accepted.
    EXPECT_NO_THROW(parseConnectionString(" ; provider = x ;"));
}

}  // namespace
