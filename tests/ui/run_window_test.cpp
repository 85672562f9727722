// The start button over an open table: a complete run, a failing run, a run from a chosen row.
#include "Gauge.h"
#include "WindowOnFakeTable.h"

using uitest::ModalScript;

// Each test opens a fake table in a window of its own, prepares a script for the expected dialogs
// and presses the start button. The press blocks until the run and its dialogs are over, so
// results can be read right after it from the grid, the gauge and the table's rows. The fake table
// repeats its names every four records, which gives the codes AMXLJN, BLGKL, FFGCP and WSSCP in
// turn.
class RunWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aCompleteRunReportsAndShowsTheAboutWindow() {
        uitest::WindowOnFakeTable window(5);
        window.openTable();
        ModalScript script;
        // Set while the message is on the screen, which fixes the order: the message first, and
        // the About window after it has been answered.
        bool aboutHiddenDuringMessage = false;
        script.then([&](QWidget& modal) {
            aboutHiddenDuringMessage = !window.form2->isVisible();
            uitest::pressOk(script)(modal);
        });
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), QStringList{QStringLiteral("完成首拼码自动生成！")});
        QVERIFY(aboutHiddenDuringMessage);
        QVERIFY(window.form2->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window.form2.get()));

        QCOMPARE(window.child<ui::Gauge>("Gauge1")->model().percent(), 100);
        QCOMPARE(window.cell(0, 2), QStringLiteral("AMXLJN"));
        QCOMPARE(window.cell(1, 2), QStringLiteral("BLGKL"));
        QCOMPARE(window.cell(3, 2), QStringLiteral("WSSCP"));
        // Looks into the table itself and not through the grid, to show that the code was stored.
        // The fifth record has the same name as the first, so the code is AMXLJN again.
        QVERIFY(window.tables[0].rows[4][2] == jet::Value(std::u16string(u"AMXLJN")));
        // The run ends on the last record, which the grid selects.
        QCOMPARE(window.grid().currentIndex().row(), 4);
    }

    void aRunStartsAtTheSelectedRecord() {
        uitest::WindowOnFakeTable window(4);
        window.openTable();
        // The rectangle is in viewport coordinates, so the click below goes to the viewport and
        // not to the grid widget.
        const QRect third = window.grid().visualRect(window.grid().model()->index(2, 1));
        QTest::mouseClick(window.grid().viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(window.grid().currentIndex().row(), 2);
        ModalScript script;
        script.then(uitest::pressOk(script));
        window.click("BitBtn2");
        QVERIFY(script.finished());
        // The two records above the selected one stay empty: a run goes from the selection to the
        // end and does not wrap round.
        QCOMPARE(window.cell(0, 2), QString());
        QCOMPARE(window.cell(1, 2), QString());
        QCOMPARE(window.cell(2, 2), QStringLiteral("FFGCP"));
        QCOMPARE(window.cell(3, 2), QStringLiteral("WSSCP"));
    }

    void aFailingRunReportsTheRecordAndStops() {
        uitest::WindowOnFakeTable window(3);
        // Names a destination field the table does not have. Opening the table still works; the
        // run is what fails.
        window.child<QLineEdit>("Edit4")->setText(QStringLiteral("nosuch"));
        window.openTable();
        window.grid().selectRow(1);
        ModalScript script;
        QString details;
        // Starts at -1, which is no valid row, so the later comparison with 1 shows that the step
        // ran.
        int currentWhileShown = -1;
        script.then([&](QWidget& modal) {
            details = qobject_cast<QMessageBox*>(&modal)->detailedText();
            // The failing record has to be selected while the message is up, so that the user sees
            // which one is meant. Row 1 in the grid is "第2行" in the message, which counts from
            // one.
            currentWhileShown = window.grid().currentIndex().row();
            uitest::pressOk(script)(modal);
        });
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QVERIFY2(details.contains(QStringLiteral("nosuch")), qPrintable(details));
        QCOMPARE(currentWhileShown, 1);
        QCOMPARE(script.messages(),
                 QStringList{QStringLiteral("第2行:字段错误\n"
                                            "1、必须要有一字段作为索引无重复数据。\n"
                                            "2、请检查源字段、首拼码字段名是否正确？？\n"
                                            "3、请检查首拼码字段性质是否为字符")});
        QVERIFY(!window.form2->isVisible());
        QCOMPARE(window.grid().currentIndex().row(), 1);
        // The run stopped at its very first record, so the gauge has not moved.
        QCOMPARE(window.child<ui::Gauge>("Gauge1")->model().percent(), 0);
    }

    void closingTheWindowDuringARunAsksAndStopsItSaying() {
        uitest::WindowOnFakeTable window(30);
        window.openTable();
        ModalScript script;
        // The steps answer the dialogs in the order they come: first the question whether to stop,
        // then the report that the run was stopped.
        script.then(uitest::pressButton(script, QMessageBox::Yes));
        script.then(uitest::pressOk(script));
        // The timer needs the event loop to fire, so the close arrives while the press is being
        // handled, in the middle of the run. It has to be set before the click, which returns when
        // the run is over.
        QTimer::singleShot(0, window.form1.get(), [&window] { window.form1->close(); });
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), (QStringList{QStringLiteral("首拼码正在生成，要停止吗？"),
                                                 QStringLiteral("已停止：0条记录已保存")}));
        // The report says 0 records were saved, and the first record is indeed still empty.
        QCOMPARE(window.cell(0, 2), QString());
        QVERIFY(!window.form2->isVisible());
        // The window closes after the run has ended, possibly a little later than the click
        // returns, so the test waits for it.
        QTRY_VERIFY(!window.form1->isVisible());
    }

    void notStoppingLetsTheRunComplete() {
        uitest::WindowOnFakeTable window(30);
        window.openTable();
        ModalScript script;
        script.then(uitest::pressButton(script, QMessageBox::No));
        script.then(uitest::pressOk(script));
        QTimer::singleShot(0, window.form1.get(), [&window] { window.form1->close(); });
        window.click("BitBtn2");
        QVERIFY(script.finished());
        // The first message is the question about stopping, so the completion text is the last
        // one.
        QCOMPARE(script.messages().last(), QStringLiteral("完成首拼码自动生成！"));
        // Row 29 is the last of 30, and 29 = 4 * 7 + 1, so it has the same name as row 1 and the
        // code BLGKL. The run went on to the end after the question.
        QCOMPARE(window.cell(29, 2), QStringLiteral("BLGKL"));
        // Answering No also withdraws the request to close.
        QVERIFY(window.form1->isVisible());
    }

    void aRefusedPaneRequestReachesTheErrorBoxAndStopsThePress() {
        uitest::WindowOnFakeTable window(2);
        window.openTable();
        // Changed after the table is open and just before the press, so it is the press that meets
        // the bad host when it sends the panes to their pages.
        qputenv("SHOUPIN_SITE_HOST", "no such host");
        ModalScript script;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        script.then([&](QWidget& modal) {
            icon = qobject_cast<QMessageBox*>(&modal)->icon();
            uitest::pressOk(script)(modal);
        });
        window.click("BitBtn2");
        // Removed before the first check, because a failing check returns at once and would leave
        // the bad host to the tests after it.
        qunsetenv("SHOUPIN_SITE_HOST");
        QVERIFY(script.finished());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(script.messages().size(), 1);
        QVERIFY(script.messages().first().contains(QStringLiteral("no such host")));
        // Nothing after the panes ran: no record was written, no completion message came.
        QCOMPARE(window.cell(0, 2), QString());
        QVERIFY(!window.form2->isVisible());
    }
};

SHOUPIN_UI_TEST_MAIN(RunWindowTest)
#include "run_window_test.moc"
