#pragma once

#include <QWidget>

#include "database/gauge_model.h"
#include "database/ports.h"

namespace ui {

// A horizontal progress bar with its whole-number percentage centred over it: a fuchsia bar on
// white in a one-pixel black frame, the text in the inverse of the colours beneath it.
class Gauge : public QWidget, public database::Gauge {
    Q_OBJECT
  public:
    explicit Gauge(QWidget* parent);

    const database::GaugeModel& model() const { return model_; }

    void setMaxValue(int value) override;
    // Repaints at once, while the run holds the event loop, whenever the percentage changes.
    void setProgress(int value) override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    database::GaugeModel model_;
};

}  // namespace ui
