#include "ActivationTracker.h"

#include <QApplication>
#include <QDialog>
#include <utility>

namespace ui {

bool ActivationTracker::answers(const QWidget& window) {
    if (window.isActiveWindow()) {
        return std::exchange(counts_, false);
    }
    // Qt has already made the next window the active one when the old one hears of it.
    const QWidget* next = QApplication::activeWindow();
    counts_ = next != nullptr && qobject_cast<const QDialog*>(next) == nullptr;
    return false;
}

}  // namespace ui
