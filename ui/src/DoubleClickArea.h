#pragma once

#include <QWidget>

namespace ui {

// An invisible area of a window that takes double-clicks; a single click does nothing.
class DoubleClickArea : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  signals:
    void doubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace ui
