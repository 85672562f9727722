// The gauge widget: its percentage text, its painting and its repaint during a run.
#include <QImage>
#include <stdexcept>

#include "Gauge.h"
#include "UiTestSupport.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    // Returning false lets the event go on to the widget, which still paints itself.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

}  // namespace

// All the tests share one gauge. The first checks its initial values and so must stay ahead of
// those that change them; the others that use it start with reset().
class GaugeTest : public QObject {
    Q_OBJECT
    QWidget window_;
    ui::Gauge* gauge_ = nullptr;

    // Progress goes down first: 0 fits whatever maximum the last test left, and stays put when the
    // maximum becomes 100.
    void reset() {
        gauge_->setProgress(0);
        gauge_->setMaxValue(100);
    }

  private slots:
    void initTestCase() {
        gauge_ = new ui::Gauge(&window_);
        // The painting test counts on this size: columns run from 0 to 312 and rows from 0 to 19.
        gauge_->setGeometry(10, 10, 313, 20);
        window_.resize(340, 40);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    void startsEmpty() {
        QCOMPARE(gauge_->model().minValue(), 0);
        QCOMPARE(gauge_->model().maxValue(), 100);
        QCOMPARE(gauge_->model().progress(), 0);
        QCOMPARE(gauge_->model().percent(), 0);
    }

    void percentages_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("half") << 2 << 1 << 50;
        QTest::newRow("a third, rounded down") << 3 << 1 << 33;
        QTest::newRow("full") << 3 << 3 << 100;
        // With no range between the bounds there is nothing to divide by, and the answer is 0.
        QTest::newRow("equal bounds") << 0 << 0 << 0;
        QTest::newRow("progress beyond the maximum") << 4 << 9 << 100;
    }

    void percentages() {
        QFETCH(int, maximum);
        QFETCH(int, progress);
        QFETCH(int, percent);
        reset();
        // The maximum goes first, so that the last row hands setProgress a value already out of
        // range, 9 with a maximum of 4.
        gauge_->setMaxValue(maximum);
        gauge_->setProgress(progress);
        QCOMPARE(gauge_->model().percent(), percent);
    }

    void refusesAMaximumBelowTheMinimumAndLowersTheProgress() {
        reset();
        gauge_->setProgress(80);
        QVERIFY_THROWS_EXCEPTION(std::exception, gauge_->setMaxValue(-1));
        // The refused call must leave the old maximum in place.
        QCOMPARE(gauge_->model().maxValue(), 100);
        // Lowering the maximum below the progress pulls it along, from 80 to 40; a progress under
        // the minimum, such as -5, is raised to 0.
        gauge_->setMaxValue(40);
        QCOMPARE(gauge_->model().progress(), 40);
        gauge_->setProgress(-5);
        QCOMPARE(gauge_->model().progress(), 0);
    }

    void paintsTheBarTheFrameAndTheTextInInverseColours() {
        reset();
        // 2 of 4 is 50%, so on a gauge 313 pixels wide the bar ends near column 156, in the middle
        // of the text.
        gauge_->setMaxValue(4);
        gauge_->setProgress(2);
        const QImage image = gauge_->grab().toImage();
        QCOMPARE(image.pixelColor(0, 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(312, 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(100, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(3, 3), QColor(Qt::magenta));
        QCOMPARE(image.pixelColor(300, 3), QColor(Qt::white));

        // "50%" straddles the bar's end: dark on the white, green (the inverse of fuchsia) on
        // the bar; no fuchsia-coloured text shows on the white.
        bool blackText = false;
        bool greenText = false;
        // Covers the text around the middle and keeps clear of the frame. Columns 155 and 156,
        // where the bar ends, are not judged.
        for (int x = 120; x < 200; ++x) {
            for (int y = 2; y < 18; ++y) {
                const QColor colour = image.pixelColor(x, y);
                if (x > 156) {
                    blackText |= colour.lightness() < 100;
                    // Equal red, green and blue allow the greys of smoothed text but no tint of
                    // the bar's colour.
                    QVERIFY(colour.red() == colour.blue() && colour.green() == colour.blue());
                } else if (x < 155) {
                    greenText |= colour.green() > 200 && colour.red() < 100;
                }
            }
        }
        QVERIFY(blackText);
        QVERIFY(greenText);
    }

    void repaintsAtOnceWhenThePercentageChanges() {
        reset();
        // Lets repaints still pending from reset() happen before the counter is installed, or they
        // would be counted below.
        QCoreApplication::processEvents();
        PaintCounter counter;
        gauge_->installEventFilter(&counter);
        gauge_->setProgress(50);
        // No event loop ran in between: the paint came with the call.
        QCOMPARE(counter.paints, 1);
        // The progress stays 50, but 50 of 1000 is 5% instead of 50%, so a new maximum alone also
        // repaints.
        gauge_->setMaxValue(1000);
        QCOMPARE(counter.paints, 2);
        gauge_->setProgress(52);  // still 5%
        QCOMPARE(counter.paints, 2);
        // The counter is local while the gauge lives on for the whole test object.
        gauge_->removeEventFilter(&counter);
    }
};

SHOUPIN_UI_TEST_MAIN(GaugeTest)
#include "gauge_test.moc"
