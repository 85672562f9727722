// Choosing the database file and opening a table into the grid, through the real dialogs.
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>

#include "WindowOnFakeTable.h"

using uitest::ModalScript;

// Each test builds its own window on fake tables; the number passed is how many records the table
// holds. Rows and columns given to cell() count from 0.
class TableWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Two visits to the file dialog: the first picks a file and thereby closes the open table, the
    // second is cancelled and must leave both the path box and the open table alone.
    void fileDialogChoosesAFileAndCancelKeepsEverything() {
        uitest::WindowOnFakeTable window(3);
        window.openTable();
        QTemporaryDir folder;
        QString title;
        QStringList filters;
        QString suffix;
        QString offered;
        ModalScript script;
        // Captures by reference, so the strings and the folder are declared before the script and
        // outlive its steps.
        script.then([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog != nullptr);
            // The script can only reach into Qt's own dialog; a native one has no widgets to type
            // into.
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            // Typed without a suffix: the default suffix turns "chosen" into "chosen.mdb". Nothing
            // creates that file, so the dialog must also accept a name that does not exist yet.
            uitest::typeFileName(modal, folder.filePath(QStringLiteral("chosen")));
        });
        window.click("BitBtn1");
        QVERIFY(script.finished());
        QCOMPARE(title, QStringLiteral("打开ACCESS 数据库文件"));
        QCOMPARE(filters, (QStringList{QStringLiteral("ACCESS数据库文件 (*.mdb)"),
                                       QStringLiteral("所有文件 (*.*)")}));
        QCOMPARE(suffix, QStringLiteral("mdb"));
        const QString chosen = folder.filePath(QStringLiteral("chosen.mdb"));
        QCOMPARE(window.child<QLineEdit>("Edit1")->text(), chosen);
        // A new file closes the table: the grid empties and a run asks for a table first.
        QCOMPARE(window.grid().model()->rowCount(), 0);
        // A fresh script, so that its messages hold only what this run says.
        ModalScript runWithoutTable;
        runWithoutTable.then(uitest::pressOk(runWithoutTable));
        window.click("BitBtn2");
        QCOMPARE(runWithoutTable.messages(), QStringList{QStringLiteral("请先“ 打开数据库表 ”！")});

        // The box now differs from the last choice, which shows below where the dialog takes its
        // offer from. The table still opens with this path, as it is a fake one.
        window.child<QLineEdit>("Edit1")->setText(QStringLiteral("/nowhere/Data.mdb"));
        window.openTable();
        ModalScript cancel;
        cancel.then([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            // Read before the dialog is closed: what it has selected on opening is the file chosen
            // last time, not the path typed into the box.
            offered = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        window.click("BitBtn1");
        QVERIFY(cancel.finished());
        QCOMPARE(offered, chosen);
        QCOMPARE(window.child<QLineEdit>("Edit1")->text(), QStringLiteral("/nowhere/Data.mdb"));
        QCOMPARE(window.grid().model()->rowCount(), 3);
    }

    void loginOkShowsTheRecordsInTheGrid() {
        uitest::WindowOnFakeTable window(4);
        QString user;
        QString connection;
        ModalScript script;
        // Wraps the login step to read the connection's name first, because the login step closes
        // the dialog. login() only returns a step, so it is called here with the dialog at once.
        script.then([&](QWidget& modal) {
            connection = modal.findChild<QLabel*>(QStringLiteral("DatabaseName"))->text();
            uitest::login(QStringLiteral("secret"), true, &user)(modal);
        });
        window.click("BitBtn3");
        QVERIFY(script.finished());
        QVERIFY(script.messages().isEmpty());
        QCOMPARE(user, QStringLiteral("Admin"));
        QCOMPARE(connection, QStringLiteral("ADOConnection1"));

        QAbstractItemModel& model = *window.grid().model();
        QCOMPARE(model.rowCount(), 4);
        QStringList titles;
        for (int column = 0; column < model.columnCount(); ++column) {
            titles.append(model.headerData(column, Qt::Horizontal).toString());
        }
        QCOMPARE(titles, (QStringList{"id", "name", "vek", "price"}));
        // Row headers count from 1 while the model counts from 0: section 0 shows "1" and section
        // 3 shows "4".
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QCOMPARE(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("4"));
        QCOMPARE(window.cell(1, 1), QStringLiteral("板蓝根颗粒"));
        QCOMPARE(window.grid().currentIndex().row(), 0);
        QCOMPARE(window.grid().selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(window.grid().editTriggers(), QAbstractItemView::NoEditTriggers);
        // The grid has no edit triggers, and the model itself must refuse editing too, so that no
        // other view setting could open an editor.
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    }

    void loginCancelledOrRefusedLeavesNoTable_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        // The first row presses Cancel, so its password does not matter; the second presses OK
        // with a password that is refused.
        QTest::newRow("cancel") << QString() << false;
        QTest::newRow("wrong password") << QStringLiteral("guess") << true;
    }

    void loginCancelledOrRefusedLeavesNoTable() {
        QFETCH(QString, password);
        QFETCH(bool, ok);
        uitest::WindowOnFakeTable window(2);
        // A table is open before the failing login, so the count of 0 at the end shows that the
        // attempt closed it, not that there was none.
        window.openTable();
        ModalScript script;
        script.then(uitest::login(password, ok)).then(uitest::pressOk(script));
        window.click("BitBtn3");
        QVERIFY(script.finished());
        // Cancelling and a refused password end in the same single message.
        QCOMPARE(script.messages(), QStringList{QStringLiteral("数据库打开错误!")});
        QCOMPARE(window.grid().model()->rowCount(), 0);
    }

    // The table box takes a condition and an order after the name, as the command line does.
    void tableBoxTakesWhereAndOrderBy() {
        uitest::WindowOnFakeTable window(5);
        window.child<QLineEdit>("Edit2")->setText(
            QStringLiteral("YPML where id > 2 order by id desc"));
        window.openTable();
        QAbstractItemModel& model = *window.grid().model();
        // Of the ids 1 to 5 the condition keeps 3, 4 and 5; in descending order the first row is 5
        // and the last is 3.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(window.cell(0, 0), QStringLiteral("5"));
        QCOMPARE(window.cell(2, 0), QStringLiteral("3"));
    }

    void emptyTableNameIsRefusedWithoutLogin() {
        uitest::WindowOnFakeTable window(2);
        window.child<QLineEdit>("Edit2")->clear();
        ModalScript script;
        // The one queued step is for the message box. A login dialog coming up first would meet
        // that step instead, and the messages would not match.
        script.then(uitest::pressOk(script));
        window.click("BitBtn3");
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), QStringList{QStringLiteral("输入表名!")});
        QCOMPARE(window.grid().model()->rowCount(), 0);
    }

    void ctrlDeleteDeletesTheSelectedRecordAfterConfirmation() {
        uitest::WindowOnFakeTable window(3);
        window.openTable();
        QTableView& grid = window.grid();
        grid.setFocus();
        // Row 1 is the second record. The grid gets the focus first, as the key is meant for it
        // and not for the path or table box.
        grid.selectRow(1);
        QString caption;
        QString text;
        int buttons = 0;
        ModalScript refuse;
        refuse.then([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            caption = box->windowTitle();
            text = box->text();
            buttons = static_cast<int>(box->standardButtons());
            box->button(QMessageBox::Cancel)->click();
        });
        // First round: the question is answered with Cancel, and both the grid and the table must
        // still hold the record.
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(refuse.finished());
        QCOMPARE(caption, QStringLiteral("Confirm"));
        QCOMPARE(text, QStringLiteral("Delete record?"));
        QCOMPARE(buttons, static_cast<int>(QMessageBox::Ok | QMessageBox::Cancel));
        QCOMPARE(grid.model()->rowCount(), 3);
        QVERIFY(!window.tables[0].deleted[1]);

        ModalScript confirm;
        confirm.then(uitest::pressOk(confirm));
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(confirm.finished());
        QCOMPARE(grid.model()->rowCount(), 2);
        // The fake table marks records by their original place, so index 1 still means the second
        // record. The grid closes the gap: its row 1 now shows what was the third.
        QVERIFY(window.tables[0].deleted[1]);
        QCOMPARE(window.cell(1, 1), QStringLiteral("复方甘草片"));
        // Delete alone deletes nothing.
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(grid.model()->rowCount(), 2);
    }

    void aLargeTableOpensWithoutReadingEveryRow() {
        uitest::WindowOnFakeTable window(200000);
        window.openTable();
        QTableView& grid = window.grid();
        QCOMPARE(grid.model()->rowCount(), 200000);
        // Lets the grid paint before the reads are counted; otherwise the limit would be met
        // simply because nothing had been drawn yet.
        QCoreApplication::processEvents();
        // Only what the grid shows is read.
        QVERIFY(window.tables[0].reads < 1000);
        // The far end must be reachable as well: the last row, 199999 counted from 0, holds id
        // 200000 and carries that number in its header.
        grid.scrollToBottom();
        QCOMPARE(window.cell(199999, 0), QStringLiteral("200000"));
        QCOMPARE(grid.model()->headerData(199999, Qt::Vertical).toString(),
                 QStringLiteral("200000"));
    }
};

SHOUPIN_UI_TEST_MAIN(TableWindowTest)
#include "table_window_test.moc"
