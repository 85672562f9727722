// The start button's menu: the preview of a run in its dialog, and the two ticks, only-empty
// and keep-going, which change the runs after them and are remembered.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTableWidget>

#include "WindowOnFakeTable.h"

using uitest::ModalScript;

namespace {

// Opens the same store the window keeps its ticks in, so a test can clear it or set a value ahead
// of a window. The object is returned by value without a copy, as QSettings cannot be copied; a
// change made through a temporary is written out when that temporary is destroyed.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Shoupin"),
                     QStringLiteral("shoupin"));
}

// Finds a menu item by object name. A missing item ends the program through qFatal, so callers can
// use the reference without a null check; it belongs to the window and is valid as long as the
// window is.
QAction& item(const uitest::WindowOnFakeTable& window, const char* name) {
    auto* found = window.form1->findChild<QAction*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no menu item %s", name);
    return *found;
}

// The rows of a list in the preview dialog, cells joined by "|".
QStringList rowsOf(const QTableWidget& list) {
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list.columnCount(); ++column) {
            // Each cell must hold an item, also when it has no text. An empty cell then keeps its
            // place between the separators, as in "4|维生素C片||WSSCP", where the old code is empty.
            cells.append(list.item(row, column)->text());
        }
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// Notes what the preview dialog lists and closes it with OK.
struct PreviewSeen {
    QString summary;
    QStringList changes;
    QStringList skips;

    // The returned step writes into this object, so the object has to outlive the script that runs
    // it; the tests declare it before the script.
    ModalScript::Step step() {
        return [this](QWidget& modal) {
            QCOMPARE(modal.objectName(), QStringLiteral("PreviewDialog"));
            summary = modal.findChild<QLabel*>(QStringLiteral("PreviewSummary"))->text();
            changes = rowsOf(*modal.findChild<QTableWidget*>(QStringLiteral("PreviewList")));
            // The list of skipped records is optional in the dialog. Without it skips stays empty,
            // and no check fails here.
            if (auto* skipped = modal.findChild<QTableWidget*>(QStringLiteral("SkippedList"))) {
                skips = rowsOf(*skipped);
            }
            // Ends the dialog's own event loop, which lets the trigger() that opened it return.
            qobject_cast<QDialog*>(&modal)->accept();
        };
    }
};

// Builds a real string first, so that the cell holds text and not a bare character pointer.
jet::Value text(const char16_t* value) {
    return std::u16string(value);
}

}  // namespace

// Each test builds its own window over a fake table, sets the ticks either through the menu items
// or through the stored settings, and then triggers the preview or presses the start button. A
// script prepared beforehand answers the dialog, and the test then compares the dialog's contents
// with the cells. In a row, cell 1 is the source text and cell 2 the code.
class RunOptionsTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test, so a tick remembered from one test cannot change the next one.
    void init() { settings().clear(); }

    // The first window lives in an inner block and is gone before the second one is built, so the
    // tick that the second window shows can have come only from the stored settings.
    void aRightClickOnTheStartButtonOffersThePreviewAndTheTicks() {
        {
            uitest::WindowOnFakeTable window;
            auto* start = window.child<QPushButton>("BitBtn2");
            // Kept to show that opening and using the menu leaves the button where the design puts
            // it.
            const QRect designed = start->geometry();
            auto* menu = window.child<QMenu>("PopupMenu1");
            QVERIFY(!menu->isVisible());
            // What a right click sends; QTest's clicks send no context menu event.
            QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                                      start->mapToGlobal(QPoint(5, 5)));
            // sendEvent does not take ownership, so the event can live on the stack. The menu is a
            // popup, hence the wait for it to appear.
            QApplication::sendEvent(start, &request);
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(item(window, "PreviewItem").text(), QStringLiteral("预览将更改的记录…"));
            for (const char* tick : {"OnlyEmptyItem", "KeepGoingItem"}) {
                QVERIFY(item(window, tick).isCheckable());
                QVERIFY(!item(window, tick).isChecked());
            }
            // Clicks the middle of the item's own rectangle in the open menu, as a user would,
            // instead of calling trigger().
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(&item(window, "KeepGoingItem")).center());
            QVERIFY(item(window, "KeepGoingItem").isChecked());
            QCOMPARE(start->geometry(), designed);
        }
        uitest::WindowOnFakeTable again;
        QVERIFY(item(again, "KeepGoingItem").isChecked());
        QVERIFY(!item(again, "OnlyEmptyItem").isChecked());
    }

    // Three records are looked at, from the second on. The second already holds BLGKL and is
    // unchanged, the third goes from X to FFGCP, and the fourth from empty to WSSCP: two to fill,
    // one unchanged, none skipped.
    void thePreviewListsWhatWouldChangeAndWritesNothing() {
        uitest::WindowOnFakeTable window(4);
        window.tables[0].rows[1][2] = text(u"BLGKL");  // holds its code already
        window.tables[0].rows[2][2] = text(u"X");
        // A full copy of the cells, taken after the two edits above, so that any write by the
        // preview shows up as a difference.
        const std::vector<std::vector<jet::Value>> before = window.tables[0].rows;
        window.openTable();
        // Row 1 is the second record. The first one is empty too, and its absence from the list
        // shows that the preview starts at the selected row.
        window.grid().selectRow(1);

        PreviewSeen seen;
        ModalScript script;
        script.then(seen.step());
        // Returns when the dialog has been closed, so the script is finished by the next line.
        item(window, "PreviewItem").trigger();
        QVERIFY(script.finished());
        QCOMPARE(seen.changes, (QStringList{QStringLiteral("3|复方甘草片|X|FFGCP"),
                                            QStringLiteral("4|维生素C片||WSSCP")}));
        QCOMPARE(seen.summary,
                 QStringLiteral("预览（未写入任何记录）：将填写2条，不变1条，跳过0条"));
        QVERIFY(window.tables[0].rows == before);
        // The run after it starts where the preview did.
        QCOMPARE(window.grid().currentIndex().row(), 1);
        QVERIFY(!window.form2->isVisible());
    }

    void aPreviewThatKeepsGoingListsTheSkippedRecords() {
        // Stored before the window is built, so the window starts with the tick set, as after a
        // restart.
        settings().setValue(QStringLiteral("run/keepGoing"), true);
        uitest::WindowOnFakeTable window(3);
        window.tables[0].rows[1][1] = jet::Value{};  // no source text
        window.openTable();
        PreviewSeen seen;
        ModalScript script;
        script.then(seen.step());
        item(window, "PreviewItem").trigger();
        QVERIFY(script.finished());
        QCOMPARE(seen.changes.size(), 2);
        QCOMPARE(seen.skips.size(), 1);
        // Checks the record number alone and leaves the wording of the reason open.
        QVERIFY2(seen.skips.first().startsWith(QStringLiteral("2|")), qPrintable(seen.skips[0]));
        // The preview passed over all three records and the selection is back on the first.
        QCOMPARE(window.grid().currentIndex().row(), 0);
    }

    // The middle record has no source text and fails. The run goes on to the third, so two are
    // filled and one is skipped; the message gives the counts and its details name the record.
    void keepGoingSkipsAFailingRecordAndGivesTheReasons() {
        uitest::WindowOnFakeTable window(3);
        window.tables[0].rows[1][1] = jet::Value{};
        item(window, "KeepGoingItem").setChecked(true);
        window.openTable();
        ModalScript script;
        QString details;
        script.then([&](QWidget& modal) {
            // Read before pressOk closes the box.
            details = qobject_cast<QMessageBox*>(&modal)->detailedText();
            uitest::pressOk(script)(modal);
        });
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QCOMPARE(
            script.messages(),
            QStringList{QStringLiteral("首拼码已生成，1条记录出错被跳过：填写2条，不变0条。")});
        QVERIFY2(details.startsWith(QStringLiteral("第2行：")), qPrintable(details));
        QCOMPARE(window.cell(0, 2), QStringLiteral("AMXLJN"));
        // The failing record's code stays empty; nothing from its neighbours is written into it.
        QCOMPARE(window.cell(1, 2), QString());
        QCOMPARE(window.cell(2, 2), QStringLiteral("FFGCP"));
        // A run that skipped a record does not show the About window, unlike the complete run in
        // the next test.
        QVERIFY(!window.form2->isVisible());
    }

    void onlyEmptyLeavesTheCodesThatAreThere() {
        uitest::WindowOnFakeTable window(3);
        window.tables[0].rows[1][2] = text(u"OLD");
        // An empty text counts as empty just as a cell that was not filled does: this record
        // receives FFGCP, while OLD in the record above stays.
        window.tables[0].rows[2][2] = text(u"");
        item(window, "OnlyEmptyItem").setChecked(true);
        window.openTable();
        ModalScript script;
        script.then(uitest::pressOk(script));
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), QStringList{QStringLiteral("完成首拼码自动生成！")});
        QCOMPARE(window.cell(0, 2), QStringLiteral("AMXLJN"));
        QCOMPARE(window.cell(1, 2), QStringLiteral("OLD"));
        QCOMPARE(window.cell(2, 2), QStringLiteral("FFGCP"));
        // Leaving existing codes alone is not an error, so this counts as a complete run: the
        // usual message, then the About window.
        QVERIFY(window.form2->isVisible());
    }
};

SHOUPIN_UI_TEST_MAIN(RunOptionsTest)
#include "run_options_test.moc"
