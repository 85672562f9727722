/*
 * Builds the popup menu of the start button and turns its two ticks into run options. Each tick is
 * loaded from the stored settings when it is made and written back whenever it is toggled.
 * runOptions() reads the ticks themselves, so a run follows what the menu shows.
 */
#include "RunOptionsMenu.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "Settings.h"

namespace ui {
namespace {

constexpr auto kOnlyEmptyKey = "run/onlyEmpty";
constexpr auto kKeepGoingKey = "run/keepGoing";

QAction* makeItem(QMenu& menu, const char* name, const QString& text) {
    QAction* item = menu.addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QAction* makeTick(QMenu& menu, const char* name, const QString& text, const char* key) {
    QAction* tick = makeItem(menu, name, text);
    tick->setCheckable(true);
    tick->setChecked(settings().value(QString::fromLatin1(key), false).toBool());
    // Connected after setChecked(), so that loading a stored tick does not write it back. The
    // lambda keeps only the key's pointer, so the key must outlive the menu, as the constants
    // above do.
    QObject::connect(tick, &QAction::toggled, tick,
                     [key](bool on) { settings().setValue(QString::fromLatin1(key), on); });
    return tick;
}

}  // namespace

RunOptionsMenu::RunOptionsMenu(QPushButton& startButton)
    : QObject(&startButton), menu_(new QMenu(&startButton)) {
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    preview_ = makeItem(*menu_, "PreviewItem", QStringLiteral("预览将更改的记录…"));
    menu_->addSeparator();
    onlyEmpty_ =
        makeTick(*menu_, "OnlyEmptyItem", QStringLiteral("只填首拼码为空的记录"), kOnlyEmptyKey);
    keepGoing_ = makeTick(*menu_, "KeepGoingItem", QStringLiteral("出错的记录跳过，继续执行"),
                          kKeepGoingKey);

    startButton.setToolTip(QStringLiteral("右键单击：预览，只填空白，出错继续"));
    // Without this policy Qt does not emit the signal connected below.
    startButton.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&startButton, &QWidget::customContextMenuRequested, menu_,
            [this, &startButton](const QPoint& at) { menu_->popup(startButton.mapToGlobal(at)); });
}

database::RunOptions RunOptionsMenu::runOptions() const {
    database::RunOptions options;
    options.onlyEmpty = onlyEmpty_->isChecked();
    options.keepGoing = keepGoing_->isChecked();
    return options;
}

}  // namespace ui
