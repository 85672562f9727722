// The path box's menu, "连接数据库服务器…": its dialog puts a server's address into Edit1, the
// table opens through the login (none for SQLite), and a run fills it there, the designed
// controls staying where they were.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "WindowOnFakeTable.h"

using uitest::ModalScript;

namespace {

// The action is found by object name, not by its text, so the text can be checked separately. A
// missing item ends the whole test program: QVERIFY cannot be used in a function that returns a
// value, and a reference has no null to hand back.
QAction& serverItem(const uitest::WindowOnFakeTable& window) {
    auto* found = window.form1->findChild<QAction*>(QStringLiteral("ServerItem"));
    if (found == nullptr) qFatal("no menu item ServerItem");
    return *found;
}

// Fills the dialog's fields by name and presses OK.
ModalScript::Step enterServer(int driver, const QString& host, const QString& database,
                              const QString& user) {
    // Captures by value, because the step runs later, when the dialog is up, and the strings
    // passed in are gone by then.
    return [=](QWidget& modal) {
        QCOMPARE(modal.objectName(), QStringLiteral("ServerDialog"));
        QCOMPARE(modal.windowTitle(), QStringLiteral("连接数据库服务器"));
        // The driver is chosen before the other fields, because whether host and user are enabled
        // is looked up after it. setText would also write into a disabled field, which a user
        // cannot do, hence the two checks below.
        modal.findChild<QComboBox*>(QStringLiteral("ServerDriver"))->setCurrentIndex(driver);
        auto* hostField = modal.findChild<QLineEdit*>(QStringLiteral("ServerHost"));
        if (hostField->isEnabled()) hostField->setText(host);
        modal.findChild<QLineEdit*>(QStringLiteral("ServerDatabase"))->setText(database);
        auto* userField = modal.findChild<QLineEdit*>(QStringLiteral("ServerUser"));
        if (userField->isEnabled()) userField->setText(user);
        qobject_cast<QDialog*>(&modal)->accept();
    };
}

// Notes a message box's text and details and presses OK.
ModalScript::Step noteMessage(QString* text, QString* details) {
    // The pointers are copied into the step, so the strings they point to must live until the
    // message box has been answered.
    return [=](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        QVERIFY(box != nullptr);
        *text = box->text();
        *details = box->detailedText();
        box->button(QMessageBox::Ok)->click();
    };
}

// Where every designed control of the top panel stands.
QList<QRect> panelGeometry(const uitest::WindowOnFakeTable& window) {
    QList<QRect> places;
    // The fixed order of names lets two of these lists be compared as a whole; a control that
    // moved or changed its size makes them differ.
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "BitBtn1", "BitBtn2", "BitBtn3",
                             "BitBtn4", "Label1", "Label2", "Label3", "Label4", "Gauge1"}) {
        places.append(window.child<QWidget>(name)->geometry());
    }
    return places;
}

// A real SQLite file in a temporary folder, reached through a named connection of its own beside
// the window's. The name is fixed and Qt replaces a connection added again under the same name, so
// only one object of this class may live at a time.
class SqliteFile {
  public:
    SqliteFile() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSetup);
        db.setDatabaseName(path());
        if (!db.open()) qFatal("cannot make the SQLite file");
        QSqlQuery query(db);
        // Every vek starts as null, so a code found there later was written by the run.
        for (const char* statement :
             {"create table ypml (id integer primary key, name text, vek varchar(4))",
              "insert into ypml values (1, '阿莫西林胶囊', null), (2, '当归', null), "
              "(3, '板蓝根', null)"}) {
            if (!query.exec(QString::fromUtf8(statement))) qFatal("cannot fill the SQLite file");
        }
    }
    // Qt wants no QSqlDatabase or query still using a connection when it is removed; that holds
    // because the methods keep theirs as locals. The folder is deleted after this body, when the
    // connection is already closed.
    ~SqliteFile() { QSqlDatabase::removeDatabase(kSetup); }

    QString path() const { return folder_.filePath(QStringLiteral("药房.db")); }
    void run(const QString& statement) const {
        QSqlQuery query(QSqlDatabase::database(kSetup));
        // A failure here marks the test as failed but returns only from this helper; the calling
        // test goes on.
        QVERIFY(query.exec(statement));
    }
    QStringList codes() const {
        QSqlQuery query(QSqlDatabase::database(kSetup));
        // Null comes back as "-", which keeps a record without a code apart from one with an empty
        // code.
        query.exec(QStringLiteral("select coalesce(vek, '-') from ypml order by id"));
        QStringList values;
        while (query.next()) values.append(query.value(0).toString());
        return values;
    }

  private:
    static constexpr auto kSetup = "setup";
    QTemporaryDir folder_;
};

}  // namespace

// Each test queues its answers on the ModalScript before the trigger or click that brings up the
// dialog. The steps run during that call, which is why finished() can be checked right after it.
class ServerWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aRightClickOnThePathBoxOffersTheServerDialog() {
        uitest::WindowOnFakeTable window;
        const QList<QRect> designed = panelGeometry(window);
        auto* menu = window.child<QMenu>("PopupMenu2");
        auto* path = window.child<QLineEdit>("Edit1");
        QVERIFY(!menu->isVisible());
        // What a right click sends; QTest's clicks send no context menu event.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  path->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(path, &request);
        // Polls instead of checking once, as the menu may need the event loop before it shows.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(serverItem(window).text(), QStringLiteral("连接数据库服务器…"));
        menu->hide();

        ModalScript script;
        script.then(enterServer(0, QStringLiteral("/run/postgresql"), QStringLiteral("药房"),
                                QStringLiteral("shop")));
        serverItem(window).trigger();
        QVERIFY(script.finished());
        // A host that is a socket folder cannot stand in the host part of the address, so that
        // part stays empty after "shop@" and the folder follows as a parameter, each "/" written
        // as %2F. The database name stays readable.
        QCOMPARE(path->text(), QStringLiteral("postgresql://shop@/药房?host=%2Frun%2Fpostgresql"));
        QCOMPARE(panelGeometry(window), designed);
    }

    void theServersPasswordGoesThroughTheLogin() {
        uitest::WindowOnFakeTable window;
        ModalScript script;
        script.then(enterServer(1, QStringLiteral("/nowhere/mysqld.sock"), QStringLiteral("h"),
                                QStringLiteral("root")));
        serverItem(window).trigger();
        QString shownUser;
        // The false cancels the login, as in the "cancel" row of the table window's test, so no
        // MySQL server is needed. The user shown comes from the address entered before.
        script.then(uitest::login(QStringLiteral("secret"), false, &shownUser))
            .then(uitest::pressOk(script));
        window.click("BitBtn3");
        QVERIFY(script.finished());
        QCOMPARE(shownUser, QStringLiteral("root"));
        QCOMPARE(script.messages(), QStringList{QStringLiteral("数据库打开错误!")});
    }

    void aRunFillsAnSqliteTableAndARefusalShowsTheServersWords() {
        SqliteFile file;
        // The trigger refuses just the code of the second record, 当归 (DG), so the run can write
        // the first record and must stop at the second.
        file.run(
            QStringLiteral("create trigger no before update of vek on ypml "
                           "when new.vek = 'DG' begin select raise(abort, '当归不许改'); end"));
        uitest::WindowOnFakeTable window;
        ModalScript script;
        script.then(enterServer(3, QString(), file.path(), QString()));
        serverItem(window).trigger();
        // The path is absolute, so three slashes follow "sqlite:", and the Chinese file name
        // stands unescaped.
        QCOMPARE(window.child<QLineEdit>("Edit1")->text(),
                 QStringLiteral("sqlite://") + file.path());

        window.click("BitBtn3");  // SQLite asks for no password
        QCOMPARE(window.grid().model()->rowCount(), 3);
        QCOMPARE(window.cell(1, 1), QStringLiteral("当归"));

        QString text;
        QString details;
        script.then(noteMessage(&text, &details));
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QVERIFY2(text.startsWith(QStringLiteral("第2行:字段错误")), qPrintable(text));
        QVERIFY2(details.contains(QStringLiteral("当归不许改")), qPrintable(details));
        // The first code stays written although the run failed later, and the third record was not
        // reached. 阿莫西林胶囊 gives AMXLJN, cut to AMXL for varchar(4); SQLite does not enforce that
        // length itself, so the cut comes from the program.
        QCOMPARE(file.codes(),
                 (QStringList{QStringLiteral("AMXL"), QStringLiteral("-"), QStringLiteral("-")}));

        // Changes the file through the setup connection while the window still has its table open,
        // which works only if the failed run left no lock behind.
        file.run(QStringLiteral("drop trigger no"));
        script.then(uitest::pressOk(script));
        window.click("BitBtn2");  // goes on from the record that failed
        QVERIFY(script.finished());
        QCOMPARE(script.messages().last(), QStringLiteral("完成首拼码自动生成！"));
        QCOMPARE(file.codes(), (QStringList{QStringLiteral("AMXL"), QStringLiteral("DG"),
                                            QStringLiteral("BLG")}));
    }
};

SHOUPIN_UI_TEST_MAIN(ServerWindowTest)
#include "server_window_test.moc"
