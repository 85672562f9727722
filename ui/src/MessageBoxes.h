#pragma once

#include <QString>

#include "database/ports.h"

class QWidget;

namespace ui {

// The program's plain message: no icon, one "OK", the application title as caption; a
// carriage return starts a new line. Returns when the user has closed it.
void showMessage(QWidget* parent, const QString& text);

// "Delete record?" under "Confirm" with OK and Cancel; true for OK.
bool confirmDelete(QWidget* parent);

// The data layer's messages, shown over one window.
class MessageBoxPort : public database::MessageBox {
  public:
    explicit MessageBoxPort(QWidget* parent) : parent_(parent) {}
    void showMessage(const std::string& text) override;

  private:
    QWidget* parent_;
};

}  // namespace ui
