#include "WebEngineSetup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QtGlobal>

namespace ui {

void prepareWebEngine() {
    // Chromium refuses to start its sandbox as root; nobody else loses the sandbox.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace ui
