#include "database/server_address.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace {

struct AddressCase {
    const char* text;
    const char* driver;
    const char* user;
    const char* host;
    int port;  // 0: none
    const char* database;
    const char* socket;
    const char* shown;
};

class ReadsAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ReadsAddress, IntoItsParts) {
    const AddressCase& c = GetParam();
    const database::ServerAddress address = database::parseServerAddress(c.text);
    EXPECT_EQ(address.driver, c.driver);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port.value_or(0), c.port);
    EXPECT_EQ(address.database, c.database);
    EXPECT_EQ(address.socket, c.socket);
    EXPECT_EQ(address.shown, c.shown);
    EXPECT_EQ(database::shownAddress(c.text), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ReadsAddress,
    testing::Values(
        AddressCase{"postgresql://shop@db.example:5433/药品库", "QPSQL", "shop", "db.example", 5433,
                    "药品库", "", "postgresql://shop@db.example:5433/药品库"},
        AddressCase{"postgres://shop:s3cret@localhost/stock", "QPSQL", "shop", "localhost", 0,
                    "stock", "", "postgres://shop@localhost/stock"},
        AddressCase{"postgresql://shop@/stock?host=/run/pg", "QPSQL", "shop", "/run/pg", 0, "stock",
                    "", "postgresql://shop@/stock?host=/run/pg"},
        AddressCase{"postgresql://shop@%2Frun%2Fpg/stock", "QPSQL", "shop", "/run/pg", 0, "stock",
                    "", "postgresql://shop@%2Frun%2Fpg/stock"},
        AddressCase{"mysql://root:p%40ss@127.0.0.1:3307/hospital", "QMYSQL", "root", "127.0.0.1",
                    3307, "hospital", "", "mysql://root@127.0.0.1:3307/hospital"},
        AddressCase{"mariadb://root@localhost/h?socket=/tmp/my.sock", "QMYSQL", "root", "localhost",
                    0, "h", "/tmp/my.sock", "mariadb://root@localhost/h?socket=/tmp/my.sock"},
        AddressCase{"mysql://u@[::1]:3306/d", "QMYSQL", "u", "::1", 3306, "d", "",
                    "mysql://u@[::1]:3306/d"},
        AddressCase{"sqlite:///var/data/药品.db", "QSQLITE", "", "", 0, "/var/data/药品.db", "",
                    "sqlite:///var/data/药品.db"},
        AddressCase{"odbc://sa:pw@SalesServer", "QODBC", "sa", "", 0, "SalesServer", "",
                    "odbc://sa@SalesServer"},
        AddressCase{"ODBC://Sales", "QODBC", "", "", 0, "Sales", "", "ODBC://Sales"}));

TEST(ServerAddress, RefusesWhatItCannotRead) {
    for (const char* text :
         {"postgresql://u@h:0/d", "postgresql://u@h:99999/d", "postgresql://u@h:5x/d",
          "postgresql://u@h", "mysql://u@h/", "sqlite://", "odbc://", "mysql://u@h/d?host=/x",
          "postgresql://u@h/d?sslmode=disable", "postgresql://u@h/%zz", "ftp://h/d"}) {
        EXPECT_THROW(database::parseServerAddress(text), database::Error) << text;
    }
}

TEST(ServerAddress, IsTellsAddressesFromFilePaths) {
    EXPECT_TRUE(database::isServerAddress("postgresql://u@h/d"));
    EXPECT_TRUE(database::isServerAddress("SQLite:///x.db"));
    EXPECT_FALSE(database::isServerAddress("/home/药房/Data.mdb"));
    EXPECT_FALSE(database::isServerAddress("C:\\data\\Data.mdb"));
    EXPECT_FALSE(database::isServerAddress("http://example.com/x.mdb"));
}

TEST(ServerAddress, NeverShowsAPasswordEvenOfAnAddressItCannotRead) {
    EXPECT_EQ(database::shownAddress("postgresql://u:secret@h:bad/d"), "postgresql://…");
    EXPECT_EQ(database::shownAddress("/plain/file.mdb"), "/plain/file.mdb");
}

}  // namespace

namespace {

struct FormatCase {
    const char* scheme;
    const char* host;
    int port;  // 0: none
    const char* database;
    const char* user;
    const char* address;
};

class FormatsAddress : public testing::TestWithParam<FormatCase> {};

// What the desktop program's dialog builds reads back into the same parts.
TEST_P(FormatsAddress, ThatReadsBackIntoItsParts) {
    const FormatCase& c = GetParam();
    const std::optional<int> port = c.port ? std::optional<int>(c.port) : std::nullopt;
    const std::string address =
        database::formatServerAddress(c.scheme, c.host, port, c.database, c.user);
    EXPECT_EQ(address, c.address);
    const database::ServerAddress parts = database::parseServerAddress(address);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.database, c.database);
    EXPECT_EQ(parts.port.value_or(0), c.port);
    EXPECT_EQ(parts.socket.empty() ? parts.host : parts.socket, c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, FormatsAddress,
    testing::Values(FormatCase{"postgresql", "db.example", 5432, "药房", "shop",
                               "postgresql://shop@db.example:5432/药房"},
                    FormatCase{"postgresql", "/run/postgresql", 0, "药房", "",
                               "postgresql:///药房?host=%2Frun%2Fpostgresql"},
                    FormatCase{"mysql", "/run/mysqld/mysqld.sock", 0, "h", "root",
                               "mysql://root@localhost/h?socket=%2Frun%2Fmysqld%2Fmysqld.sock"},
                    FormatCase{"mysql", "", 0, "a/b?c", "u:v@w", "mysql://u%3Av%40w@/a%2Fb%3Fc"},
                    FormatCase{"sqlite", "", 0, "/data/药品.db", "", "sqlite:///data/药品.db"},
                    FormatCase{"odbc", "", 0, "Sales Server", "sa", "odbc://sa@Sales%20Server"}));

}  // namespace
