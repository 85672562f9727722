/*
 * Opens the per-user ini settings anew on each call.
 */
#include "Settings.h"

namespace ui {

QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Shoupin"),
                     QStringLiteral("shoupin"));
}

}  // namespace ui
