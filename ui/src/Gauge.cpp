#include "Gauge.h"

#include <QPainter>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace ui {

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int Gauge::percent() const {
    if (maxValue_ == minValue_) {
        return 0;
    }
    const long long done = static_cast<long long>(progress_) - minValue_;
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    return static_cast<int>(100 * done / span);
}

void Gauge::setMaxValue(int value) {
    if (value == maxValue_) {
        return;
    }
    if (value < minValue_) {
        throw std::invalid_argument("Gauge maximum " + std::to_string(value) +
                                    " lies below its minimum " + std::to_string(minValue_));
    }
    maxValue_ = value;
    progress_ = std::min(progress_, maxValue_);
    repaint();
}

void Gauge::setProgress(int value) {
    const int before = percent();
    progress_ = std::clamp(value, minValue_, maxValue_);
    if (percent() != before) {
        repaint();
    }
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const QRect bar(inner.left(), inner.top(), inner.width() * percent() / 100, inner.height());
    const QRect rest(bar.right() + 1, inner.top(), inner.width() - bar.width(), inner.height());

    painter.fillRect(outer, Qt::black);
    painter.fillRect(inner, Qt::white);
    painter.fillRect(bar, Qt::magenta);

    // The text takes the inverse of whatever lies beneath each of its parts.
    const QString text = QString::number(percent()) + QLatin1Char('%');
    painter.setFont(font());
    painter.setClipRect(rest);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(bar);
    painter.setPen(Qt::green);
    painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace ui
