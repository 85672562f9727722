/*
 * Builds a fixed-size tool window in its constructor and reloads its web pane in step with window
 * activation. Showing the window arms the activation tracker; a later activation change that the
 * tracker answers to runs the hidden button's handler, which makes the pane navigate. The first
 * show also centres the window over the main window, and closing it hands activation back there.
 * The tracker and the placed flag carry this state between events.
 */
#include "TForm2.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "Fonts.h"
#include "MakerTexts.h"
#include "SiteHost.h"
#include "WebPane.h"

namespace ui {
namespace {

// The parent owns the memo, and geometry is in the parent's coordinates.
QTextEdit* makeMemo(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                    const QRect& geometry) {
    auto* memo = new QTextEdit(parent);
    memo->setAcceptRichText(false);
    memo->setPlainText(text);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFont(designFont(QStringLiteral("Arial")));
    memo->setLineWrapMode(QTextEdit::NoWrap);
    // Tab moves on to the next control, as in every other box of the window.
    memo->setTabChangesFocus(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->document()->setDocumentMargin(1);
    // Lines 14 pixels apart, as the window was laid out, whatever the CJK font's own spacing.
    QTextCursor all(memo->document());
    // Block formats apply to the blocks that exist now, so the text has to be set before this.
    all.select(QTextCursor::Document);
    QTextBlockFormat lines;
    lines.setLineHeight(14, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(lines);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    memo->setPalette(palette);
    setTextColour(*memo, colour);
    memo->setGeometry(geometry);
    return memo;
}

}  // namespace

// There is no Qt parent, so the main window does not own this one. It is kept by reference and
// must outlive this window's show and close events.
TForm2::TForm2(QWidget& mainWindow)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于本软件。。。"));
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(designFont(QStringLiteral("Arial")));
    setFixedSize(497, 286);
    move(358, 263);

    Memo1 = makeMemo(this, "Memo1", maker::noteToUser(), Qt::red, QRect(8, 16, 465, 73));
    GroupBox1 = new QGroupBox(QStringLiteral("  赞助帐号   "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 98, 316, 101);
    // Placed inside the group box: x 4 here is x 12 in the window, since the box starts at 8.
    Memo2 =
        makeMemo(GroupBox1, "Memo2", maker::donationAccounts(), Qt::blue, QRect(4, 21, 309, 77));
    Memo3 = makeMemo(this, "Memo3", maker::contacts(), Qt::red, QRect(329, 102, 161, 60));

    BitBtn1 = new QPushButton(QStringLiteral("访问本网站"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(332, 163, 157, 36);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);

    // Nothing loads yet; the pane only keeps the path until navigate() runs.
    WebBrowser1 = new WebPane(this, QStringLiteral("\\g_gg\\rjsj_bb.html"));
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(15, 208, 468, 60);

    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(368, 0, 75, 25);
    Button1->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    setTabOrder(Memo1, GroupBox1);
    setTabOrder(GroupBox1, Memo3);
    setTabOrder(Memo3, BitBtn1);
    setTabOrder(BitBtn1, WebBrowser1);
}

void TForm2::Show() {
    // Arm before activating, as the change may arrive during the calls below. A window already
    // showing gets no show event from show(), so showEvent cannot be relied on for this.
    activation_.expectActivation();
    show();
    raise();
    activateWindow();
}

void TForm2::BitBtn1Click() {
    // Whether a browser took the address is not looked at.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + siteHost()));
}

void TForm2::Button1Click() {
    WebBrowser1->navigate();
}

void TForm2::showEvent(QShowEvent* event) {
    placeFirstTime();
    activation_.expectActivation();
    QWidget::showEvent(event);
}

void TForm2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event on both gaining and losing activation, so the tracker decides which one
    // counts.
    if (event->type() == QEvent::ActivationChange && activation_.answers(*this)) {
        Button1Click();
    }
}

void TForm2::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the main window takes over when this one was active.
    const bool wasActive = isActiveWindow();
    // Hiding can take the active state away, so it is read before this call.
    QWidget::closeEvent(event);
    if (wasActive) {
        mainWindow_.activateWindow();
    }
}

void TForm2::placeFirstTime() {
    // The flag's old value is false only once, so later shows keep the place the user chose.
    if (std::exchange(placed_, true)) {
        return;
    }
    const QRect over = mainWindow_.frameGeometry();
    const QSize size = frameGeometry().size();
    // With the main window at left 100 and 800 wide, a 500 wide frame goes to 250. Over a 300 wide
    // one at 0 the result would be -100, so it is held at 0.
    move(std::max(0, over.left() + (over.width() - size.width()) / 2),
         std::max(0, over.top() + (over.height() - size.height()) / 2));
}

}  // namespace ui
