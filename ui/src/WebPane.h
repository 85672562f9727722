#pragma once

#include <QString>
#include <QWebEngineView>

namespace ui {

// A browser pane showing one page of the maker's web site. It stays blank until its first
// navigation, and every navigation loads the page again.
class WebPane : public QWebEngineView {
    Q_OBJECT
  public:
    WebPane(QWidget* parent, const QString& pagePath);

    // "http:\\" + host + page path, as the program writes it.
    QString address() const;

    // Returns at once; the page loads by itself and nothing waits for it.
    void navigate();

  signals:
    // The engine gave the pane its page widget, which now takes the focus for it.
    void pageWidgetAdded();

  protected:
    void childEvent(QChildEvent* event) override;

  private:
    QString pagePath_;
};

}  // namespace ui
