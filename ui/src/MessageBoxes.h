#pragma once

#include <QString>
#include <functional>

#include "database/ports.h"

class QWidget;

namespace ui {

// The program's plain message: no icon, one "OK", the application title as caption; a
// carriage return starts a new line. Returns when the user has closed it.
void showMessage(QWidget* parent, const QString& text);
// The same box, with `details` behind its "Show Details..." button.
void showMessage(QWidget* parent, const QString& text, const QString& details);

// "Delete record?" under "Confirm" with OK and Cancel; true for OK.
bool confirmDelete(QWidget* parent);

// The data layer's messages, shown over one window.
class MessageBoxPort : public database::MessageBox {
  public:
    explicit MessageBoxPort(QWidget* parent) : parent_(parent) {}
    void showMessage(const std::string& text) override;
    // The reason goes into the box's details; `beforeFailure` runs first (the grid shows the
    // failed record while the box is up).
    void showFailure(const std::string& text, const std::string& reason) override;
    void setBeforeFailure(std::function<void()> beforeFailure) {
        beforeFailure_ = std::move(beforeFailure);
    }

  private:
    QWidget* parent_;
    std::function<void()> beforeFailure_;
};

}  // namespace ui
