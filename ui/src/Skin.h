#pragma once

#include <QString>

namespace ui {

// The program's look: one style sheet for every window and every kind of control.
QString skinStyleSheet();

}  // namespace ui
