/*
 * Makes fonts of one fixed pixel height and colours a control's text through its palette.
 */
#include "Fonts.h"

#include <QPalette>
#include <QWidget>

namespace ui {

QFont designFont(const QString& family, bool bold) {
    QFont font(family);
    // A size in pixels, unlike one in points, does not vary with the screen's dpi.
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

void setTextColour(QWidget& control, const QColor& colour) {
    QPalette palette = control.palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, colour);
    }
    control.setPalette(palette);
}

}  // namespace ui
