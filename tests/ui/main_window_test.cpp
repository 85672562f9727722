// The main window at start-up: its design, its defaults, its credits and its About button.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <optional>

#include "Gauge.h"
#include "MakerTexts.h"
#include "TForm1.h"
#include "TForm2.h"
#include "UiTestSupport.h"

// Drives one real pair of windows, the main window and the About window, against a local page
// server that stands in as the site host and counts the requests for each page. The windows are
// built once and shared by the whole class, and Qt Test runs the slots in the order they are
// declared, so the order matters. The start-up checks come before anything is clicked or resized,
// a slot that changes the size or opens the About window puts that back, and closing the main
// window comes last.
class MainWindowTest : public QObject {
    Q_OBJECT
    uitest::PageServer pages_;
    // Empty until initTestCase fills it: the panes request their pages as soon as the main window
    // becomes active, so the host must be in the environment before the windows exist.
    std::optional<uitest::Windows> windows_;

    // Looks a control up by its object name. T is the type the caller wants to work with, so the
    // same control can be fetched as a QWidget for its geometry and as a QLineEdit for its text.
    template <typename T>
    T* child(const char* name) {
        return windows_->child<T>(name);
    }

  private slots:
    void initTestCase() {
        // Has to come before the windows are made, or the first page requests would go to another
        // host and the server would not count them.
        qputenv("SHOUPIN_SITE_HOST", pages_.host().toUtf8());
        windows_.emplace();
        // Activation is what sends the panes to their pages, so the later slots depend on the
        // window having been active once.
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
    }

    // Reads the state before any table is opened: the file path beside the program, the three
    // names the edits start with, a gauge at 0 and a grid whose model has neither rows nor
    // columns.
    void startsWithTheDesignDefaults() {
        QCOMPARE(child<QLineEdit>("Edit1")->text(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Data.mdb"));
        QVERIFY(child<QLineEdit>("Edit1")->isReadOnly());
        QCOMPARE(child<QLineEdit>("Edit2")->text(), QStringLiteral("ypml"));
        QCOMPARE(child<QLineEdit>("Edit3")->text(), QStringLiteral("name"));
        QCOMPARE(child<QLineEdit>("Edit4")->text(), QStringLiteral("vek"));
        QCOMPARE(child<ui::Gauge>("Gauge1")->model().percent(), 0);
        auto* grid = child<QTableView>("DBGridEh1");
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->model()->columnCount(), 0);
        // The About window exists from the start but stays hidden, so its pointer can be used
        // before it has been shown.
        QVERIFY(!windows_->form2->isVisible());
        QVERIFY(windows_->form1->windowTitle().startsWith(ui::maker::applicationTitle() +
                                                          QStringLiteral(" [ ")));
        QVERIFY(windows_->form1->windowTitle().endsWith(QStringLiteral(" ]")));
        // Centred on the desktop; a desktop smaller than the window has it at its left or top.
        const QRect desktop = windows_->form1->screen()->availableGeometry();
        // The frame includes the title bar and borders, so the centring is measured on what the
        // user sees and not on the 809 by 589 client area.
        const QRect frame = windows_->form1->frameGeometry();
        // With a desktop 1920 wide and a frame 811 wide the left edge is (1920 - 811) / 2 = 554.
        // On a desktop 800 wide the division gives -5, which qMax raises to 0, so the title bar's
        // left end stays reachable.
        QCOMPARE(frame.left(), desktop.left() + qMax(0, (desktop.width() - frame.width()) / 2));
        QCOMPARE(frame.top(), desktop.top() + qMax(0, (desktop.height() - frame.height()) / 2));
    }

    void activationSendsThePanesToTheirPages() {
        // One page for each of the three panes on the main window; the About window's page is not
        // among them.
        for (const char* page :
             {"/g_gg/rjsj_hf.html", "/g_gg/rjsj_fx.html", "/et_gg/et_rj_bb.html"}) {
            // At least one request, not exactly one, because each further activation loads the
            // panes again.
            QTRY_VERIFY_WITH_TIMEOUT(pages_.count(QString::fromLatin1(page)) >= 1, 20000);
        }
    }

    // The three bands fill the window without a gap: the panel takes 153 rows, the grid 356 from
    // there to 509, and the bottom pane 80 more to 589.
    void laysOutThePanelAsDesigned() {
        QCOMPARE(windows_->form1->size(), QSize(809, 589));
        QCOMPARE(child<QFrame>("Panel1")->geometry(), QRect(0, 0, 809, 153));
        QCOMPARE(child<QTableView>("DBGridEh1")->geometry(), QRect(0, 153, 809, 356));
        QCOMPARE(child<QWidget>("WebBrowser3")->geometry(), QRect(0, 509, 809, 80));
        // Each rectangle is x, y, width and height within the control's parent. Some overlap by
        // design: BitBtn1 spans 4 to 136 across and 6 to 30 down, which covers the whole of
        // Label4, and BitBtn4 reaches down to 76 while WebBrowser2 begins at 57. Changing the
        // creation order therefore changes what is visible.
        const QList<std::pair<const char*, QRect>> design = {
            {"Label1", {406, 12, 73, 13}},      {"Label2", {564, 12, 99, 13}},
            {"Label3", {104, 34, 33, 15}},      {"Label4", {8, 10, 111, 13}},
            {"Gauge1", {419, 35, 313, 20}},     {"Image1", {8, 32, 89, 25}},
            {"WebBrowser2", {736, 57, 68, 90}}, {"BitBtn1", {4, 6, 133, 25}},
            {"Edit1", {139, 8, 225, 21}},       {"BitBtn2", {736, 7, 69, 42}},
            {"Edit2", {139, 32, 107, 22}},      {"Edit3", {482, 8, 79, 22}},
            {"Edit4", {667, 8, 63, 22}},        {"BitBtn3", {259, 32, 105, 23}},
            {"WebBrowser1", {4, 57, 728, 90}},  {"BitBtn4", {736, 51, 69, 25}},
        };
        // Labels, buttons, edits and panes are all fetched as QWidget here, since geometry is all
        // that is compared.
        for (const auto& [name, geometry] : design) {
            QCOMPARE(child<QWidget>(name)->geometry(), geometry);
        }
        QCOMPARE(child<QLabel>("Label3")->text(), QStringLiteral("表名"));
        QCOMPARE(child<QPushButton>("BitBtn1")->text(), QStringLiteral("选择access数据库文件"));
        QCOMPARE(child<QPushButton>("BitBtn2")->text(), QStringLiteral("开始执行"));
        QCOMPARE(child<QPushButton>("BitBtn3")->text(), QStringLiteral("打开数据库表"));
        QCOMPARE(child<QPushButton>("BitBtn4")->text(), QStringLiteral("关于本软件"));
        QVERIFY(child<QPushButton>("BitBtn2")->font().bold());
        QCOMPARE(child<QLineEdit>("Edit3")->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(child<QLineEdit>("Edit2")->palette().color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(child<QPushButton>("BitBtn1")->cursor().shape(), Qt::PointingHandCursor);
        // BitBtn1 was created after Label4 and lies in front of it.
        QCOMPARE(child<QFrame>("Panel1")->childAt(20, 15), child<QWidget>("BitBtn1"));
    }

    // Walks Qt's focus chain from BitBtn1 and notes each named control the first time it is met,
    // then compares that sequence with the design.
    void tabsThroughTheControlsInDesignOrder() {
        const QStringList order = {"BitBtn1",     "Edit1",   "BitBtn2",   "Edit2",
                                   "Edit3",       "Edit4",   "BitBtn3",   "WebBrowser1",
                                   "WebBrowser2", "BitBtn4", "DBGridEh1", "WebBrowser3"};
        // A pane has no focus proxy until its page widget is in place, and a walk before that
        // would miss the pane or find it in another position.
        QTRY_VERIFY(child<QWidget>("WebBrowser3")->focusProxy() != nullptr);
        // Lets events that are already posted be handled before the chain is read.
        QCoreApplication::processEvents();
        QStringList seen;
        QWidget* step = child<QWidget>("BitBtn1");
        // The focus chain is a ring, so the walk needs a bound. If a control is absent from the
        // chain the loop gives up after 200 steps and the comparison below fails with the shorter
        // list.
        for (int i = 0; i < 200 && seen.size() < order.size(); ++i) {
            // A pane takes the focus through its page widget, a child of the pane.
            for (QWidget* owner = step; owner != windows_->form1.get();
                 owner = owner->parentWidget()) {
                // Climbing stops at the first ancestor on the list. A widget with no such
                // ancestor, such as the panel itself, climbs as far as the main window and adds
                // nothing.
                if (order.contains(owner->objectName())) {
                    // A pane can contribute several widgets to the chain; the first one fixes its
                    // place and the rest are passed over.
                    if (!seen.contains(owner->objectName())) {
                        seen.append(owner->objectName());
                    }
                    break;
                }
            }
            step = step->nextInFocusChain();
        }
        QCOMPARE(seen, order);
    }

    // Both sides grow by 100. The grid takes all of the extra height, 356 to 456, the bottom pane
    // keeps its 80 and moves to 153 + 456 = 609, and controls on the panel stay where they were.
    void enlargingGrowsOnlyTheGrid() {
        windows_->form1->resize(909, 689);
        // Waits, because the layout may follow the resize a little later; once the grid has its
        // new size the other rectangles are read directly.
        QTRY_COMPARE(child<QTableView>("DBGridEh1")->geometry(), QRect(0, 153, 909, 456));
        QCOMPARE(child<QFrame>("Panel1")->geometry(), QRect(0, 0, 909, 153));
        QCOMPARE(child<QWidget>("WebBrowser3")->geometry(), QRect(0, 609, 909, 80));
        QCOMPARE(child<QWidget>("BitBtn2")->geometry(), QRect(736, 7, 69, 42));
        // Back to the design size, as the slots after this one use the same window.
        windows_->form1->resize(809, 589);
    }

    void doubleClickOnTheImageShowsTheCredits() {
        uitest::ModalScript script;
        QString caption;
        // Starts at a value the test does not expect, so the NoIcon comparison passes only if the
        // step really read the box.
        QMessageBox::Icon icon = QMessageBox::Critical;
        int buttons = 0;
        // The box is read first and closed last: pressOk returns a step, which is called here at
        // once on the same box and notes its caption.
        script.then([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            uitest::pressOk(script, &caption)(modal);
        });
        auto* image = child<QWidget>("Image1");
        // A single click must open nothing. The script is already waiting, so a box opened by
        // mistake would be answered and show up in its messages instead of blocking the test.
        QTest::mouseClick(image, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(script.messages().isEmpty());
        QTest::mouseDClick(image, Qt::LeftButton);
        QTRY_VERIFY(script.finished());

        QCOMPARE(caption, ui::maker::applicationTitle());
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        // The credits are one string with line breaks: maker, QQ, e-mail and site. Just the fixed
        // beginnings and ends of the first three are compared, which leaves their contents free to
        // change.
        const QStringList lines = script.messages().first().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("【")));
        QVERIFY(lines.at(0).endsWith(QStringLiteral("】出品")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("QQ:")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("EMAIL:")));
        // The trailing blank is part of the expected text, so trimming the line would fail here.
        QVERIFY(lines.at(2).endsWith(QLatin1Char(' ')));
        // The escaped literal stands for "http:" followed by two backslashes, and the credits are
        // expected to show them so. The host comes from the environment variable set in
        // initTestCase.
        QCOMPARE(lines.at(3), QStringLiteral("http:\\\\") + pages_.host());
    }

    void startButtonWithoutATableAsksForOne() {
        // Earlier slots have loaded this page already, so the number is taken before the press and
        // compared for growth.
        const int before = pages_.count(QStringLiteral("/g_gg/rjsj_hf.html"));
        uitest::ModalScript script;
        // Must be in place before the click: the message box runs inside the click, which returns
        // when the box has been closed. That is also why finished() is checked without waiting.
        script.then(uitest::pressOk(script));
        QTest::mouseClick(child<QPushButton>("BitBtn2"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(script.messages(), QStringList{QStringLiteral("请先“ 打开数据库表 ”！")});
        QCOMPARE(child<ui::Gauge>("Gauge1")->model().percent(), 0);
        // Every press sends the panes to their pages first.
        QTRY_VERIFY_WITH_TIMEOUT(pages_.count(QStringLiteral("/g_gg/rjsj_hf.html")) > before,
                                 20000);
    }

    // Follows one About window through three presses: shown, closed and shown again, then brought
    // forward from behind the main window. Its position is noted at the first showing and has to
    // hold throughout.
    void aboutButtonShowsTheOneAboutWindowWhereItWas() {
        QTest::mouseClick(child<QPushButton>("BitBtn4"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(windows_->form2.get()));
        const QPoint place = windows_->form2->pos();
        const int before = pages_.count(QStringLiteral("/g_gg/rjsj_hf.html"));
        // Closing hides the window and does not destroy it; the same pointer is used for every
        // check that follows.
        windows_->form2->close();
        QVERIFY(!windows_->form2->isVisible());
        // The main window takes over from the closed About window and reloads its panes.
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
        QTRY_VERIFY_WITH_TIMEOUT(pages_.count(QStringLiteral("/g_gg/rjsj_hf.html")) > before,
                                 20000);
        QTest::mouseClick(child<QPushButton>("BitBtn4"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(windows_->form2.get()));
        QCOMPARE(windows_->form2->pos(), place);
        QCOMPARE(QApplication::topLevelWidgets().count(windows_->form2.get()), 1);

        // Behind the main window, the About button brings it back to the front and its pane
        // loads again.
        windows_->form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(windows_->form1.get()));
        // Still visible although the main window is active, which sets up the case of a press
        // while the About window is already open.
        QVERIFY(windows_->form2->isVisible());
        // Counts the About window's own page this time, since the press has to reload its pane and
        // not just raise the window.
        const int aboutPage = pages_.count(QStringLiteral("/g_gg/rjsj_bb.html"));
        QTest::mouseClick(child<QPushButton>("BitBtn4"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(windows_->form2.get()));
        QTRY_VERIFY_WITH_TIMEOUT(pages_.count(QStringLiteral("/g_gg/rjsj_bb.html")) > aboutPage,
                                 20000);
        QCOMPARE(windows_->form2->pos(), place);
        // Leaves the About window hidden, as the next slot shows it itself.
        windows_->form2->close();
    }

    // By Qt's default an application ends when its last visible window closes. With the About
    // window still open that would not happen on its own, so the end of the loop has to follow
    // from closing the main window.
    void closingTheMainWindowEndsTheProgramEvenWithTheAboutWindowOpen() {
        windows_->form2->Show();
        QVERIFY(QTest::qWaitForWindowActive(windows_->form2.get()));
        // The program's own event loop, which ends when the program would.
        bool stillRunning = false;
        // Queued, so that the close happens once exec() is running; a quit requested before the
        // loop starts would have no effect on it.
        QTimer::singleShot(0, windows_->form1.get(), [this] { windows_->form1->close(); });
        // A time limit of 30 seconds: if closing does not end the loop, this ends it and leaves
        // the flag set, so the test fails instead of hanging.
        QTimer::singleShot(30000, qApp, [&] {
            stillRunning = true;
            QCoreApplication::quit();
        });
        QApplication::exec();
        QVERIFY(!stillRunning);
    }

    // Destroys the windows while the application object still exists, which Qt requires of
    // widgets.
    void cleanupTestCase() { windows_.reset(); }
};

SHOUPIN_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
