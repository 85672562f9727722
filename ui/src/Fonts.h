#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace ui {

// The windows are laid out for 96 dpi with 8-point fonts, an 11-pixel character height.
QFont designFont(const QString& family, bool bold = false);

// Gives a control its own text colour, for whichever role its kind paints text with.
void setTextColour(QWidget& control, const QColor& colour);

}  // namespace ui
