/*
 * Wraps Qt's event delivery so that a std::exception thrown by a handler is shown, and its event
 * then counts as handled.
 */
#include "ShoupinApplication.h"

#include <exception>

#include "ErrorBox.h"

namespace ui {

ShoupinApplication::ShoupinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ShoupinApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        showErrorBox(QString::fromUtf8(failure.what()));
    }
    return true;
}

}  // namespace ui
