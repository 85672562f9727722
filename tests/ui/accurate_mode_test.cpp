// The accurate mode's check boxes on the main window: placed in the design's free room,
// remembered, and a run in the mode with the user's word list.
#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "WindowOnFakeTable.h"

using uitest::ModalScript;

namespace {

// Each call opens the same INI store. The tests plant values here for the window to find, so the
// names must match those the program uses.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Shoupin"),
                     QStringLiteral("shoupin"));
}

// The file is flushed and closed when `file` goes out of scope, so a window can read it as soon as
// this returns.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

class AccurateModeTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function, so a mode or word list remembered in one test
    // does not reach the next.
    void init() { settings().clear(); }

    void theBoxesTakeTheFreeRoomOffAtFirst() {
        uitest::WindowOnFakeTable window;
        auto* accurate = window.child<QCheckBox>("CheckBox1");
        auto* surname = window.child<QCheckBox>("CheckBox2");
        QCOMPARE(accurate->text(), QStringLiteral("精确模式"));
        QVERIFY(!accurate->isChecked());
        QVERIFY(!surname->isChecked());
        QVERIFY(!surname->isEnabled());
        // Over nothing but the invisible double-click area, and wide enough for their text.
        for (QCheckBox* box : {accurate, surname}) {
            QVERIFY(box->sizeHint().width() <= box->width());
            // Direct children only: siblings share one coordinate system, without which comparing
            // their geometries would mean nothing.
            for (QWidget* other : window.child<QFrame>("Panel1")->findChildren<QWidget*>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                if (other == box || other->objectName() == QLatin1String("Image1")) continue;
                QVERIFY2(!other->geometry().intersects(box->geometry()),
                         qPrintable(other->objectName()));
            }
        }
        QTest::mouseClick(accurate, Qt::LeftButton);
        QVERIFY(surname->isEnabled());

        // The credits still answer a double click where the box covers their area.
        ModalScript script;
        // The step has to be queued before the double click, because the script answers from its
        // timer while the message box is open.
        script.then(uitest::pressOk(script));
        QTest::mouseDClick(accurate, Qt::LeftButton);
        QTRY_VERIFY(script.finished());
        QVERIFY(script.messages().first().contains(QStringLiteral("】出品")));
    }

    void theModeIsRememberedAndTheWordListWins() {
        QTemporaryDir folder;
        const QString words = folder.filePath(QStringLiteral("首拼码词典.txt"));
        writeFile(words, "# 我的词\n阿莫西林=AAAA\n");
        // The temporary QSettings saves its change when it is destroyed at the end of the
        // statement, before the window is made.
        settings().setValue(QStringLiteral("accurate/wordsFile"), words);
        {
            // The inner scope destroys this window before `again` is made, so the checked box can
            // only come back through the settings.
            uitest::WindowOnFakeTable window(2);
            QTest::mouseClick(window.child<QCheckBox>("CheckBox1"), Qt::LeftButton);
            window.openTable();
            ModalScript script;
            script.then(uitest::pressOk(script));
            window.click("BitBtn2");
            QVERIFY(script.finished());
            // The list's word covers the first four characters of 阿莫西林胶囊 and gives AAAA, which no
            // reading would; the remaining 胶囊 gives JN.
            QCOMPARE(window.cell(0, 2), QStringLiteral("AAAAJN"));
            // 板蓝根颗粒 is not in the list and gets its ordinary initials, B-L-G-K-L.
            QCOMPARE(window.cell(1, 2), QStringLiteral("BLGKL"));
        }
        uitest::WindowOnFakeTable again;
        QVERIFY(again.child<QCheckBox>("CheckBox1")->isChecked());
    }

    void aBadWordListStopsTheRunNamingItsLine() {
        QTemporaryDir folder;
        const QString words = folder.filePath(QStringLiteral("首拼码词典.txt"));
        writeFile(words, "阿莫西林=AMXL\n板蓝根=BL\n");
        // Switched on through the settings, so the window starts in the mode without a click.
        settings().setValue(QStringLiteral("accurate/enabled"), true);
        settings().setValue(QStringLiteral("accurate/wordsFile"), words);
        uitest::WindowOnFakeTable window(2);
        window.openTable();
        ModalScript script;
        script.then(uitest::pressOk(script));
        window.click("BitBtn2");
        QVERIFY(script.finished());
        QCOMPARE(script.messages().size(), 1);
        QVERIFY(script.messages().first().startsWith(QStringLiteral("首拼码词典有误：")));
        QVERIFY(script.messages().first().contains(QStringLiteral(", line 2: ")));
        // Row 0 holds 阿莫西林胶囊, whose word is on the sound line, yet its code stays empty: the run
        // stops before writing to it.
        QCOMPARE(window.cell(0, 2), QString());
        QVERIFY(!window.form2->isVisible());
    }
};

SHOUPIN_UI_TEST_MAIN(AccurateModeTest)
#include "accurate_mode_test.moc"
