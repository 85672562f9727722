/*
 * Draws the percentage its model works out from the maximum and the progress. The setters feed the
 * model and repaint only on a change.
 */
#include "Gauge.h"

#include <QPainter>

namespace ui {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setMaxValue(int value) {
    if (value != model_.maxValue()) {
        model_.setMaxValue(value);
        repaint();
    }
}

void Gauge::setProgress(int value) {
    if (model_.setProgress(value)) {
        repaint();
    }
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int percent = model_.percent();
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // The division rounds down: an inner width of 198 at 33 percent gives a bar of 65 pixels and a
    // rest of 133.
    const QRect bar(inner.left(), inner.top(), inner.width() * percent / 100, inner.height());
    const QRect rest(bar.right() + 1, inner.top(), inner.width() - bar.width(), inner.height());

    painter.fillRect(rect(), Qt::black);
    painter.fillRect(inner, Qt::white);
    painter.fillRect(bar, Qt::magenta);

    const QString text = QString::number(percent) + QLatin1Char('%');
    painter.setFont(font());
    // The text is drawn twice in the same place, clipped to one part each time, so a digit lying
    // across the bar's edge changes colour there.
    painter.setClipRect(rest);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(Qt::green);
    painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace ui
