#pragma once

#include <QWidget>

namespace ui {

// A horizontal progress bar with its whole-number percentage centred over it.
class Gauge : public QWidget {
    Q_OBJECT
  public:
    explicit Gauge(QWidget* parent);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    int progress() const { return progress_; }
    int percent() const;

    // Refuses a maximum below the minimum; lowers the progress to a new, smaller maximum.
    void setMaxValue(int value);
    // Kept within the bounds; repaints at once, even while a handler holds the event loop.
    void setProgress(int value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
};

}  // namespace ui
