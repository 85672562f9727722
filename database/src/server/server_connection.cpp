#include "database/server_connection.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>

#include "database/connection_string.h"
#include "database/error.h"

namespace database {
namespace {

// Qt's SQL drivers warn on standard error in their own words of what our errors report
// (a statement not freed on a lost connection); a program without windows keeps them quiet.
void quietWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Qt loads its SQL drivers as plugins, which needs an application object; the command line
// and the tests have none of their own. The C locale of the program is kept.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    qInstallMessageHandler(quietWarnings);
    static int argc = 1;
    static char name[] = "shoupin";
    static char* argv[] = {name, nullptr};
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    std::setlocale(LC_ALL, locale.c_str());
}

QString nextConnectionName() {
    static int count = 0;
    return QStringLiteral("shoupin-%1").arg(++count);
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The address itself, or the Data Source of an OLE DB connection string naming one.
std::string addressOf(const std::string& text) {
    if (isServerAddress(text)) return text;
    return parseConnectionString(text).value("data source");
}

void configure(QSqlDatabase& db, const ServerAddress& address, const std::string& user,
               const std::string& password, bool readOnly) {
    db.setDatabaseName(qs(address.database));
    if (address.driver == "QSQLITE") {
        if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        return;
    }
    db.setUserName(qs(user));
    db.setPassword(qs(password));
    if (!address.host.empty()) db.setHostName(qs(address.host));
    if (address.port) db.setPort(*address.port);
    if (address.driver == "QPSQL") db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (address.driver == "QMYSQL") {
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
        if (!address.socket.empty())
            options += QStringLiteral(";UNIX_SOCKET=") + qs(address.socket);
        db.setConnectOptions(options);
    }
}

}  // namespace

std::string serverText(const QSqlError& error) {
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    // Qt's MySQL driver reads the server's UTF-8 message as Latin-1: bytes that make UTF-8 are
    // read again as UTF-8, so that a trigger's Chinese words arrive as they were written.
    const bool bytes =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    if (bytes) {
        const QByteArray raw = text.toLatin1();
        const QString utf8 = QString::fromUtf8(raw);
        if (!utf8.contains(QChar::ReplacementCharacter) && utf8.size() < text.size()) text = utf8;
    }
    text = text.trimmed();
    // Qt reports some failures on a lost connection (a commit) with no text at all.
    if (text.isEmpty())
        return "no reason given by the server or its driver, as when the connection is lost";
    return text.toStdString();
}

ServerConnection::ServerConnection(LoginPrompt& login, ServerConnectionOptions options)
    : login_(login), options_(std::move(options)) {}

ServerConnection::~ServerConnection() {
    try {
        close();
    } catch (const std::exception&) {
        // Nothing can be reported from here; what was committed stays committed.
    }
}

void ServerConnection::setConnectionString(const std::string& text) {
    if (connected()) throw Error("the connection string cannot change while connected");
    connectionString_ = text;
}

void ServerConnection::connect() {
    if (connected()) return;
    const ServerAddress address = parseServerAddress(addressOf(connectionString_));
    shown_ = address.shown;
    std::string user = address.user;
    std::string password = address.password.value_or("");
    if (address.needsLogin() && !address.password) {
        const std::optional<Credentials> credentials = login_.login(options_.name, user);
        if (!credentials) throw Error("the database login was cancelled");
        user = credentials->user;
        password = credentials->password;
    }
    if (address.driver == "QSQLITE" && !std::filesystem::exists(address.database)) {
        throw Error(shown_ + ": there is no SQLite file " + address.database);
    }
    ensureApplication();
    const QString name = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(qs(address.driver), name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(shown_ + ": the Qt SQL driver " + address.driver +
                        " is not installed (see scripts/setup)");
        }
        configure(db, address, user, password, options_.readOnly);
        if (!db.open()) {
            const std::string reason = serverText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(shown_ + ": cannot connect: " + reason);
        }
        // Qt asks MySQL for utf8mb4 only with some client libraries: ask for it here, so that
        // the server converts its GBK and other tables and every character reaches us.
        if (address.driver == "QMYSQL") QSqlQuery(db).exec(QStringLiteral("SET NAMES utf8mb4"));
    }
    connectionName_ = name;
    writes_.emplace(shown_, options_.commitInterval);
    writes_->setImmediate(immediate_);
}

void ServerConnection::close() {
    if (!connected()) return;
    if (beforeClose_) beforeClose_();
    std::optional<Error> failure;
    try {
        commit();
    } catch (const Error& error) {
        failure = error;
    }
    writes_.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
    if (failure) throw *failure;
}

QSqlDatabase ServerConnection::database() const {
    if (!connected()) throw Error("the connection is not open");
    return QSqlDatabase::database(connectionName_, false);
}

void ServerConnection::change(RowChange change) {
    if (!writes_) throw Error("the connection is not open");
    writes_->change(database(), std::move(change));
}

void ServerConnection::commit() {
    if (writes_) writes_->commit(database());
}

void ServerConnection::commitIfDue() {
    if (writes_) writes_->commitIfDue(database());
}

void ServerConnection::setImmediateWrites(bool immediate) {
    immediate_ = immediate;
    if (writes_) writes_->setImmediate(immediate);
}

}  // namespace database
