#pragma once

#include <QString>

namespace ui {

// The text of the box that reports a failure no handler caught.
QString errorBoxText(const QString& message);

// Error icon, the application title as caption, one OK button; modal.
void showErrorBox(const QString& message);

}  // namespace ui
