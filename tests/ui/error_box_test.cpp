// A failure that no handler catches: the error box, and the program going on.
#include <stdexcept>

#include "ErrorBox.h"
#include "MakerTexts.h"
#include "UiTestSupport.h"

// Checks the error box from two sides: the rule for its text, one table row at a time, and the
// whole way from an exception in a click handler to the box and back to a working window.
class ErrorBoxTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs this with the test of the same name without _data and runs that test once per
    // row.
    void addsAFullStopAfterLettersDigitsAndChinese_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Table not found"
                                << "Table not found.";
        QTest::newRow("digit") << "Error 42"
                               << "Error 42.";
        QTest::newRow("chinese") << QStringLiteral("无法打开") << QStringLiteral("无法打开.");
        QTest::newRow("exclamation") << "Refused!"
                                     << "Refused!";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        // An empty message has no last character to judge, and no full stop is added.
        QTest::newRow("empty") << ""
                               << "";
    }

    void addsAFullStopAfterLettersDigitsAndChinese() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ui::errorBoxText(message), shown);
    }

    void anUncaughtFailureReachesTheBoxAndTheProgramGoesOn() {
        QWidget window;
        auto* failing = new QPushButton(QStringLiteral("fail"), &window);
        auto* working = new QPushButton(QStringLiteral("work"), &window);
        // Both buttons start at (0, 0); moved down, this one does not cover the first.
        working->move(0, 40);
        bool nextHandlerRan = false;
        // Nothing in the test catches this, so it leaves the slot through Qt's event delivery, and
        // the application object has to deal with it.
        connect(failing, &QPushButton::clicked,
                [&] { throw std::runtime_error("The gauge refused a maximum of -1"); });
        connect(working, &QPushButton::clicked, [&] { nextHandlerRan = true; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        uitest::ModalScript script;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The icon is read first, because pressOk's step closes the box.
        script.then([&](QWidget& modal) {
            icon = qobject_cast<QMessageBox*>(&modal)->icon();
            uitest::pressOk(script, &caption)(modal);
        });
        QTest::mouseClick(failing, Qt::LeftButton);
        // The click returns only once the box is closed, so there is nothing to wait for here.
        QVERIFY(script.finished());
        // Exactly one box, and its text ends in a digit, so "-1" becomes "-1.".
        QCOMPARE(script.messages(),
                 QStringList{QStringLiteral("The gauge refused a maximum of -1.")});
        QCOMPARE(caption, ui::maker::applicationTitle());
        QCOMPARE(icon, QMessageBox::Critical);

        QTest::mouseClick(working, Qt::LeftButton);
        QVERIFY(nextHandlerRan);
    }
};

SHOUPIN_UI_TEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"
