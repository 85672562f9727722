/*
 * Takes the host name from the environment, or the compiled-in default when that is empty.
 */
#include "SiteHost.h"

#include <QtGlobal>

namespace ui {

QString siteHost() {
    const QString fromEnvironment = qEnvironmentVariable("SHOUPIN_SITE_HOST");
    return fromEnvironment.isEmpty() ? QStringLiteral(SHOUPIN_DEFAULT_SITE_HOST) : fromEnvironment;
}

}  // namespace ui
