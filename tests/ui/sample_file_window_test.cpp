// The windows over real Access files, copied from tests/data into a temporary folder.
#include <QAction>
#include <QFile>
#include <QInputDialog>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <optional>

#include "Gauge.h"
#include "TForm1.h"
#include "TForm2.h"
#include "UiTestSupport.h"
#include "database/backups.h"

using uitest::ModalScript;

// Takes the route a user takes over real files: choose a copy through the file dialog, open its
// table through the login dialog, run, and open it again to see what the file holds. The helpers
// do the first two steps and answer the dialogs with scripts prepared before each click. Each test
// gets new windows, while the temporary folder is shared by all of them.
class SampleFileWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder_;
    // Optional so that init and cleanup can build and destroy the pair around each test.
    std::optional<uitest::Windows> windows_;

    // Runs write into the database they open, so the tests work on a copy and the files in
    // tests/data stay as they are.
    QString copyOf(const char* name) { return uitest::copyOfTestFile(folder_, name); }

    template <typename T>
    T* child(const char* name) {
        return windows_->child<T>(name);
    }

    QTableView& grid() { return *child<QTableView>("DBGridEh1"); }

    // The backup count's dialog from the panel's context menu, answered by `answer`.
    void askBackupCount(const std::function<void(QInputDialog&)>& answer) {
        ModalScript script;
        // The step holds a reference to answer, which is sound because the dialog is over before
        // this function returns. The answer itself has to accept or reject the dialog, or the
        // trigger below would not return.
        script.then([&answer](QWidget& modal) {
            QCOMPARE(modal.objectName(), QStringLiteral("BackupCountDialog"));
            answer(*qobject_cast<QInputDialog*>(&modal));
        });
        child<QAction>("BackupCountAction")->trigger();
        QVERIFY(script.finished());
    }

    // Picks the file through the open-file dialog.
    void choose(const QString& file) {
        ModalScript script;
        // The name is typed in and need not exist: one test chooses absent.mdb this way to see the
        // opening fail.
        script.then([&](QWidget& modal) { uitest::typeFileName(modal, file); });
        QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(child<QLineEdit>("Edit1")->text(), file);
    }

    // Presses "打开数据库表" with a password; the texts of the messages that followed.
    QStringList open(const QString& password) {
        ModalScript script;
        // Filled in by the login step; it stays empty if no login dialog came, which the check
        // below catches.
        QString user;
        script.then(uitest::login(password, true, &user));
        script.then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn3"), Qt::LeftButton);
        // Every press passes through the login dialog.
        if (user != QStringLiteral("Admin")) {
            // Called directly because QVERIFY returns without a value when it fails, which does
            // not compile in a function that returns a list.
            QTest::qFail("no login dialog for user Admin", __FILE__, __LINE__);
        }
        return script.messages();
    }

    // "表名" takes Chinese names as typed, with a blank inside, bracketed or not; the run fills
    // the Chinese-named destination, whose index is kept right.
    void fillsTablesOfChineseNames(const char* file, const QString& spacedTable) {
        struct Case {
            QString table, source, destination;
        };
        const Case cases[] = {
            {QStringLiteral("药品目录"), QStringLiteral("药品名称"), QStringLiteral("首拼码")},
            {spacedTable, QStringLiteral("药品 名称"), QStringLiteral("首拼 码")},
        };
        // One copy serves both cases, so the second table is opened in a file that the first run
        // has already written to.
        const QString copy = copyOf(file);
        for (const Case& c : cases) {
            // The complete run of the case before has shown the About window, so the main window
            // is made active again before its buttons are used.
            windows_->form1->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
            choose(copy);
            child<QLineEdit>("Edit2")->setText(c.table);
            child<QLineEdit>("Edit3")->setText(c.source);
            child<QLineEdit>("Edit4")->setText(c.destination);
            QVERIFY(open(QString()).isEmpty());
            QCOMPARE(grid().model()->rowCount(), 10);
            // Column 2 is the destination in these tables, and its title shows that the right
            // field was found under the typed name.
            QCOMPARE(grid().model()->headerData(2, Qt::Horizontal).toString(), c.destination);
            ModalScript script;
            script.then(uitest::pressOk(script));
            QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
            QVERIFY(script.finished());
            QCOMPARE(script.messages(), QStringList{QStringLiteral("完成首拼码自动生成！")});
            windows_->form1->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
            // Opened again, so that the codes compared below come from the file and not from what
            // the grid still held after the run.
            QVERIFY(open(QString()).isEmpty());
            QCOMPARE(grid().model()->index(0, 2).data().toString(), QStringLiteral("AMXLJN"));
            // Row 9 is the last of the ten, so the first and last codes together show that the run
            // covered the table.
            QCOMPARE(grid().model()->index(9, 2).data().toString(), QStringLiteral("LWDHW"));
        }
    }

  private slots:
    // New windows for each test, so the table name, the field names and the gauge are back at
    // their defaults.
    void init() {
        windows_.emplace();
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
    }

    void cleanup() { windows_.reset(); }

    void opensTheSampleDatabase() {
        choose(copyOf("Data.mdb"));
        QVERIFY(open(QString()).isEmpty());
        QAbstractItemModel& model = *grid().model();
        QCOMPARE(model.rowCount(), 165);
        QStringList titles;
        for (int column = 0; column < model.columnCount(); ++column) {
            titles.append(model.headerData(column, Qt::Horizontal).toString());
        }
        QCOMPARE(titles, (QStringList{"id", "name", "vek", "spec", "price", "unit"}));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("阿莫西林胶囊0.25g"));
        // The code column is empty in the sample as copied; the test of a complete run relies on
        // that to show that it was filled.
        QCOMPARE(model.index(0, 2).data().toString(), QString());
        // The row titles count from one, so the last of 165 rows, index 164, is titled 165.
        QCOMPARE(model.headerData(164, Qt::Vertical).toString(), QStringLiteral("165"));
    }

    void aMissingTableOrFileFailsToOpen() {
        choose(copyOf("Data.mdb"));
        child<QLineEdit>("Edit2")->setText(QStringLiteral("nosuch"));
        QCOMPARE(open(QString()), QStringList{QStringLiteral("数据库打开错误!")});
        // Puts the valid table name back, so that the second failure can be due to the missing
        // file alone.
        child<QLineEdit>("Edit2")->setText(QStringLiteral("ypml"));
        choose(folder_.filePath(QStringLiteral("absent.mdb")));
        QCOMPARE(open(QString()), QStringList{QStringLiteral("数据库打开错误!")});
        QCOMPARE(grid().model()->rowCount(), 0);
    }

    // The same window is used for the wrong and then the right password: a refused login leaves
    // the grid empty and does not stand in the way of the next attempt.
    void aPasswordProtectedFileWantsItsPassword() {
        choose(copyOf("V2003_with-password.mdb"));
        child<QLineEdit>("Edit2")->setText(QStringLiteral("Table1"));
        QCOMPARE(open(QStringLiteral("wrong")), QStringList{QStringLiteral("数据库打开错误!")});
        QCOMPARE(grid().model()->rowCount(), 0);
        QVERIFY(open(QStringLiteral("password")).isEmpty());
        QCOMPARE(grid().model()->rowCount(), 3);
    }

    void aCompleteRunWritesTheFileThenShowsTheAboutWindow() {
        const QString file = copyOf("Data.mdb");
        choose(file);
        QVERIFY(open(QString()).isEmpty());
        ModalScript script;
        script.then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), QStringList{QStringLiteral("完成首拼码自动生成！")});
        QVERIFY(QTest::qWaitForWindowActive(windows_->form2.get()));
        QCOMPARE(child<ui::Gauge>("Gauge1")->model().percent(), 100);
        // The run moves the selection along and ends on row 164, the last of 165.
        QCOMPARE(grid().currentIndex().row(), 164);

        // Opened afresh, the file holds the codes.
        windows_->form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
        QVERIFY(open(QString()).isEmpty());
        // The name is 阿莫西林胶囊0.25g: each of the six Chinese characters gives one letter, AMXLJN,
        // and the dose 0.25g is carried over unchanged.
        QCOMPARE(grid().model()->index(0, 2).data().toString(), QStringLiteral("AMXLJN0.25g"));
        QCOMPARE(grid().model()->index(1, 2).data().toString(), QStringLiteral("WSSC100mg"));
        // Opening puts the selection back on the first record, so the next run would cover the
        // whole table again.
        QCOMPARE(grid().currentIndex().row(), 0);
    }

    void chineseNamesInAnAceFile() {
        // The name with a blank is typed in brackets here and without them in the other test,
        // which covers both ways of writing it.
        fillsTablesOfChineseNames("chinese_names.accdb", QStringLiteral("[药品 目录]"));
    }

    void chineseNamesInAJet4File() {
        fillsTablesOfChineseNames("chinese_names.mdb", QStringLiteral("药品 目录"));
    }

    // Sets the count to 2, runs three times and expects two backups, then rebuilds the windows to
    // see that the count was remembered.
    void theBackupCountIsRememberedAndEachRunKeepsThatMany() {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Shoupin"),
                           QStringLiteral("shoupin"));
        // Without a stored count the dialog must offer the default of 10, so a value left by an
        // earlier run is removed first.
        settings.remove(QStringLiteral("backup/kept"));
        const QString file = copyOf("Data.mdb");
        // Reads the whole file before any run touches it; the first run's backup would hold these
        // bytes.
        const QByteArray original = [&file] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        }();
        askBackupCount([](QInputDialog& dialog) {
            QCOMPARE(dialog.intValue(), 10);
            dialog.setIntValue(2);
            dialog.accept();
        });
        choose(file);
        QVERIFY(open(QString()).isEmpty());
        // One run more than the number kept, so that the last one has to remove the first backup.
        for (int run = 0; run < 3; ++run) {
            ModalScript script;
            script.then(uitest::pressOk(script));
            QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
            QVERIFY(script.finished());
            // Each complete run ends with the About window in front, and the next press needs the
            // main window.
            windows_->form1->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
        }
        const std::vector<std::string> backups = database::listBackups(file.toStdString());
        QCOMPARE(backups.size(), std::size_t{2});
        // The list runs from newest to oldest, so the last entry is the oldest backup still kept.
        QFile oldest(QString::fromStdString(backups.back()));
        QVERIFY(oldest.open(QIODevice::ReadOnly));
        QVERIFY(oldest.readAll() != original);  // the first run's backup was pruned

        // Called by hand to destroy the windows and build new ones within the same test, as a
        // restart would; the count can then have come only from the settings.
        cleanup();
        init();
        askBackupCount([](QInputDialog& dialog) {
            QCOMPARE(dialog.intValue(), 2);
            // Closes the dialog without storing anything, as only the value shown matters here.
            dialog.reject();
        });
        // Clears the count, so that it does not carry over into later windows that use the same
        // store.
        settings.remove(QStringLiteral("backup/kept"));
    }

    void aRunThatTheFileRefusesStopsAtTheFirstRecord() {
        choose(copyOf("Data.mdb"));
        // Points the destination at the table's id column, written in capitals, so opening
        // succeeds and the refusal comes at the first write.
        child<QLineEdit>("Edit4")->setText(QStringLiteral("ID"));
        QVERIFY(open(QString()).isEmpty());
        ModalScript script;
        script.then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(script.messages().size(), 1);
        QVERIFY(script.messages().first().startsWith(QStringLiteral("第1行:字段错误\n")));
        QVERIFY(!windows_->form2->isVisible());
        // The id of the first record still reads 1, so the refused code did not stay in the grid
        // either.
        QCOMPARE(grid().model()->index(0, 0).data().toString(), QStringLiteral("1"));
    }
};

SHOUPIN_UI_TEST_MAIN(SampleFileWindowTest)
#include "sample_file_window_test.moc"
