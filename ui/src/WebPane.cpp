#include "WebPane.h"

#include <QUrl>
#include <stdexcept>

#include "SiteHost.h"

namespace ui {

WebPane::WebPane(QWidget* parent, const QString& pagePath)
    : QWebEngineView(parent), pagePath_(pagePath) {
    setContextMenuPolicy(Qt::NoContextMenu);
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

}  // namespace ui
