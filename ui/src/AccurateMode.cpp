/*
 * Puts two check boxes on a panel and turns their state into the function that makes a code from a
 * source text. The state is read from the settings when the boxes are made and stored at each
 * toggle. codeFunction takes the state at the time of its call, so a function already handed out
 * keeps its options.
 */
#include "AccurateMode.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <memory>

#include "Settings.h"
#include "encoding/accurate_initials.h"

namespace ui {
namespace {

constexpr auto kAccurateKey = "accurate/enabled";
constexpr auto kSurnameKey = "accurate/surname";
constexpr auto kWordsKey = "accurate/wordsFile";

QCheckBox* makeBox(QWidget& panel, const char* name, const QString& text, const QRect& geometry,
                   const char* key) {
    auto* box = new QCheckBox(text, &panel);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setChecked(settings().value(QString::fromLatin1(key), false).toBool());
    QObject::connect(box, &QCheckBox::toggled, box,
                     [key](bool on) { settings().setValue(QString::fromLatin1(key), on); });
    return box;
}

}  // namespace

AccurateMode::AccurateMode(QWidget& panel, QWidget& underneath)
    : QObject(&panel),
      accurate_(makeBox(panel, "CheckBox1", QStringLiteral("精确模式"), QRect(8, 36, 89, 17),
                        kAccurateKey)),
      surname_(
          makeBox(panel, "CheckBox2", QStringLiteral("姓名"), QRect(367, 37, 51, 17), kSurnameKey)),
      underneath_(underneath) {
    // The connection below reports only later changes, so the state loaded from the settings is
    // applied here once.
    surname_->setEnabled(accurate_->isChecked());
    connect(accurate_, &QCheckBox::toggled, surname_, &QWidget::setEnabled);
    accurate_->installEventFilter(this);
}

bool AccurateMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == accurate_ && event->type() == QEvent::MouseButtonDblClick) {
        // The box would otherwise keep a double click from the widget it covers. Both get it, as
        // the event is not filtered out.
        QCoreApplication::sendEvent(&underneath_, event);
    }
    return QObject::eventFilter(watched, event);
}

QString AccurateMode::wordsFile(const QString& databaseFile) const {
    const QString named = settings().value(QString::fromLatin1(kWordsKey)).toString();
    // A file named in the settings wins; otherwise it is looked for beside the database, for
    // /data/Data.mdb in /data.
    if (!named.isEmpty()) return named;
    return QFileInfo(databaseFile).absoluteDir().filePath(QString::fromUtf8(kWordsFileName));
}

database::CodeFunction AccurateMode::codeFunction(const std::string& databaseFile) const {
    // An empty function stands for the mode being off.
    if (!accurate_->isChecked()) return {};
    encoding::AccurateOptions options;
    options.surname = surname_->isChecked();
    const QString words = wordsFile(QString::fromStdString(databaseFile));
    // A missing words file is no error; the options just carry no user words.
    if (QFileInfo::exists(words)) {
        options.userWords =
            std::make_shared<encoding::PhraseList>(encoding::PhraseList::load(words.toStdString()));
    }
    auto initials = std::make_shared<const encoding::AccurateInitials>(std::move(options));
    // The shared pointer is captured by value, so the word data lives as long as any copy of the
    // function.
    return [initials](std::u16string_view source) { return initials->of(source); };
}

}  // namespace ui
