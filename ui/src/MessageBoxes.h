#pragma once

#include <QString>

class QWidget;

namespace ui {

// The program's plain message: no icon, one "OK", the application title as caption; a
// carriage return starts a new line. Returns when the user has closed it.
void showMessage(QWidget* parent, const QString& text);

// "Delete record?" under "Confirm" with OK and Cancel; true for OK.
bool confirmDelete(QWidget* parent);

}  // namespace ui
