#include "ActivationTracker.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <utility>

namespace ui {
namespace {

// The last two of the program's windows to become active. Windows of other programs leave no
// trace, so coming back from one finds the window itself as the one before.
class ActiveWindowHistory : public QObject {
  public:
    struct Entry {
        const QWindow* window = nullptr;  // only compared, never used: it may be gone
        bool dialog = false;
    };

    ActiveWindowHistory() : QObject(qApp) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window != nullptr && window != current_.window) {
                previous_ = current_;
                current_ = {window, isDialog(*window)};
            }
        });
    }

    // The window that was active before this one became it.
    Entry before(const QWindow* window) const {
        return current_.window == window ? previous_ : current_;
    }

  private:
    static bool isDialog(const QWindow& window) {
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == &window) {
                return qobject_cast<const QDialog*>(widget) != nullptr;
            }
        }
        return false;
    }

    Entry previous_;
    Entry current_;
};

ActiveWindowHistory& history() {
    static ActiveWindowHistory* const instance = new ActiveWindowHistory;
    return *instance;
}

}  // namespace

ActivationTracker::ActivationTracker() {
    history();
}

bool ActivationTracker::answers(const QWidget& window) {
    if (!window.isActiveWindow()) {
        return false;
    }
    const ActiveWindowHistory::Entry before = history().before(window.windowHandle());
    const bool takesOver = before.window != window.windowHandle() && !before.dialog;
    return std::exchange(expected_, false) || takesOver;
}

}  // namespace ui
