// The About window: its frame and texts, its place, its pane and its home-page button.
#include <QDesktopServices>
#include <QGroupBox>
#include <QTextEdit>
#include <QUrl>

#include "TForm2.h"
#include "UiTestSupport.h"

// Takes the place of the browser. QDesktopServices calls the handler by its method name, so `open`
// has to stay a slot (or otherwise invokable) under that very name.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// The tests share one about window and run in the order they are declared. They lean on that
// order: the window is hidden at first, its first showing brings the page count to 1, the second
// to 2, and the focus test needs it still shown.
class AboutWindowTest : public QObject {
    Q_OBJECT
    uitest::PageServer pages_;
    QWidget mainWindow_;
    std::unique_ptr<ui::TForm2> form2_;

  private slots:
    void initTestCase() {
        // Set before the about window is made, so that its page and home-page address lead to the
        // loopback server and no test needs the network.
        qputenv("SHOUPIN_SITE_HOST", pages_.host().toUtf8());
        mainWindow_.setGeometry(100, 80, 809, 589);
        mainWindow_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow_));
        form2_ = std::make_unique<ui::TForm2>(mainWindow_);
    }

    void startsHiddenWithItsDesign() {
        QVERIFY(!form2_->isVisible());
        QCOMPARE(form2_->objectName(), QStringLiteral("Form2"));
        QCOMPARE(form2_->windowTitle(), QStringLiteral("关于本软件。。。"));
        QVERIFY(form2_->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!form2_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form2_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(form2_->size(), QSize(497, 286));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(form2_->minimumSize(), form2_->maximumSize());

        auto* group = form2_->findChild<QGroupBox*>(QStringLiteral("GroupBox1"));
        QVERIFY(group != nullptr);
        QCOMPARE(group->title(), QStringLiteral("  赞助帐号   "));
        QCOMPARE(group->geometry(), QRect(8, 98, 316, 101));
        // Searched from the group box, not the window, which proves that Memo2 lies inside it; its
        // geometry is therefore relative to the box.
        auto* memo2 = group->findChild<QTextEdit*>(QStringLiteral("Memo2"));
        QVERIFY(memo2 != nullptr);
        QCOMPARE(memo2->geometry(), QRect(4, 21, 309, 77));
        for (const char* name : {"Memo1", "Memo2", "Memo3"}) {
            auto* memo = form2_->findChild<QTextEdit*>(QString::fromLatin1(name));
            QVERIFY(memo != nullptr);
            QVERIFY(!memo->isReadOnly());
            QCOMPARE(memo->frameShape(), QFrame::NoFrame);
        }
        auto* contacts = form2_->findChild<QTextEdit*>(QStringLiteral("Memo3"));
        const QStringList lines = contacts->toPlainText().split(QLatin1Char('\n'));
        // The first line is only counted; the other three are checked by their labels, not by what
        // follows them.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("网址：")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("邮箱：")));
        QVERIFY(lines.at(3).startsWith(QStringLiteral("QQ：")));

        auto* visit = form2_->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QVERIFY(visit != nullptr);
        QCOMPARE(visit->text(), QStringLiteral("访问本网站"));
        QCOMPARE(visit->geometry(), QRect(332, 163, 157, 36));
    }

    void showsCentredOverTheMainWindowAndLoadsItsPage() {
        form2_->Show();
        QVERIFY(QTest::qWaitForWindowActive(form2_.get()));
        const QPoint centre = form2_->frameGeometry().center();
        // A rectangle's centre is rounded to whole pixels, so one pixel of difference either way
        // is allowed.
        QVERIFY(qAbs(centre.x() - mainWindow_.frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(centre.y() - mainWindow_.frameGeometry().center().y()) <= 1);
        // The page loads asynchronously, so the count is polled for up to 20 seconds. It must be
        // exactly 1: this is the window's first showing.
        QTRY_COMPARE_WITH_TIMEOUT(pages_.count(QStringLiteral("/g_gg/rjsj_bb.html")), 1, 20000);
    }

    void keepsItsPlaceWhenShownAgain() {
        // Moved off the centre, so that a window centred again on its second showing would fail
        // the comparison of positions below.
        form2_->move(form2_->pos() + QPoint(40, 30));
        const QPoint moved = form2_->pos();
        form2_->close();
        QVERIFY(!form2_->isVisible());
        // The main window becomes active in between, so that showing the about window again is a
        // fresh activation, which the page count of 2 depends on.
        mainWindow_.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow_));

        form2_->Show();
        QVERIFY(QTest::qWaitForWindowActive(form2_.get()));
        QCOMPARE(form2_->pos(), moved);
        // Every activation loads the page again.
        QTRY_COMPARE_WITH_TIMEOUT(pages_.count(QStringLiteral("/g_gg/rjsj_bb.html")), 2, 20000);
    }

    // Walks the focus once round the window: BitBtn1, the pane, Memo1, Memo2, Memo3 and back to
    // BitBtn1. Button1 sits between the pane and Memo1 in the tab order, so a Button1 that could
    // take the focus would show up at the step to Memo1.
    void hiddenButtonNeverTakesTheFocus() {
        auto* hidden = form2_->findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(hidden != nullptr);
        QVERIFY(!hidden->isVisible());
        QCOMPARE(hidden->geometry(), QRect(368, 0, 75, 25));
        // Button1 follows the pane in the tab order, so Tab from the pane goes round to Memo1.
        auto* visit = form2_->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        auto* pane = form2_->findChild<QWidget*>(QStringLiteral("WebBrowser1"));
        QVERIFY(QTest::qWaitForWindowActive(form2_.get()));
        visit->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), visit);
        QTest::keyClick(visit, Qt::Key_Tab);
        // The pane takes the focus through its page widget, and gives it back when its page has
        // nothing more to focus.
        QTRY_VERIFY(pane->isAncestorOf(QApplication::focusWidget()));
        // The key goes to whatever widget inside the pane holds the focus, since the pane itself
        // does not.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                    !pane->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), form2_->findChild<QWidget*>(QStringLiteral("Memo1")));
        // The memos pass Tab on, so it goes round the whole window.
        for (const char* next : {"Memo2", "Memo3", "BitBtn1"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
        }
    }

    void homePageButtonOpensTheSiteInTheBrowser() {
        UrlCatcher catcher;
        // From here on http addresses go to `catcher`, so the click starts no real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QTest::mouseClick(form2_->findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                          Qt::LeftButton);
        // Taken back before `catcher` goes out of scope, so that the handler does not outlive its
        // object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened.first(), QUrl(QStringLiteral("http://") + pages_.host()));
    }

    // Runs once after the last test and destroys the window while the main window it was given
    // still exists.
    void cleanupTestCase() { form2_.reset(); }
};

SHOUPIN_UI_TEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
