#pragma once

#include <QSettings>

namespace ui {

// The few choices the desktop program remembers from run to run (its check boxes and menu
// ticks), in the user's shoupin.ini.
QSettings settings();

}  // namespace ui
