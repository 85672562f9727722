/*
 * Turns a double click of the left button into a signal; other buttons emit nothing.
 */
#include "DoubleClickArea.h"

#include <QMouseEvent>

namespace ui {

void DoubleClickArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

}  // namespace ui
