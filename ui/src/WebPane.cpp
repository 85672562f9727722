#include "WebPane.h"

#include <QChildEvent>
#include <QUrl>
#include <stdexcept>

#include "SiteHost.h"

namespace ui {

WebPane::WebPane(QWidget* parent, const QString& pagePath)
    : QWebEngineView(parent), pagePath_(pagePath) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // Qt leaves a view without a focus policy out of any tab order set for it.
    setFocusPolicy(Qt::StrongFocus);
}

QString WebPane::address() const {
    return QStringLiteral("http:\\\\") + siteHost() + pagePath_;
}

void WebPane::navigate() {
    // The address is written with backslashes; Qt takes them literally, so they become
    // slashes here, just before the request.
    QString request = address();
    request.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl url(request, QUrl::StrictMode);
    if (!url.isValid()) {
        throw std::runtime_error("The browser pane refused the address " + request.toStdString());
    }
    load(url);
}

void WebPane::childEvent(QChildEvent* event) {
    QWebEngineView::childEvent(event);
    if (event->added() && event->child()->isWidgetType()) {
        emit pageWidgetAdded();
    }
}

}  // namespace ui
