/*
 * Builds the main window and carries its clicks to the database classes. The window passes itself
 * to TableSelection and BatchRun, which reach the edit boxes and the web panes through its
 * overrides. The start button and the preview both go through runRecords(), which sets a run up,
 * carries it out inside the click handler and clears it again. Meanwhile stopRequested() lets
 * events in, closeEvent() records the user's answer in runStop_, and closeIfAsked() closes the
 * window afterwards. Handlers that may change the query call showQuery() on the way out to refresh
 * the grid.
 */
#include "TForm1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "AccurateMode.h"
#include "BackupSetting.h"
#include "DoubleClickArea.h"
#include "Fonts.h"
#include "Gauge.h"
#include "MakerTexts.h"
#include "PreviewDialog.h"
#include "RecordGrid.h"
#include "RunOptionsMenu.h"
#include "RunRecords.h"
#include "ServerDialog.h"
#include "TForm2.h"
#include "WebPane.h"
#include "database/error.h"

namespace ui {
namespace {

template <typename Control>
Control* place(Control* control, const char* name, const QRect& geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = place(new QLabel(text, parent), name, geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry) {
    auto* button = place(new QPushButton(text, parent), name, geometry);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                    const QFont& font, const QColor& colour) {
    auto* edit = place(new QLineEdit(text, parent), name, geometry);
    edit->setFont(font);
    setTextColour(*edit, colour);
    return edit;
}

// The connection's name, as the login shows it.
database::ConnectionOptions namedADOConnection1(database::ConnectionOptions options) {
    options.name = "ADOConnection1";
    return options;
}

}  // namespace

// Members are built in the order the header declares them: the login before the connection that
// uses it, the connection before its query.
TForm1::TForm1(database::ConnectionOptions options)
    : QWidget(nullptr),
      messages_(this),
      OpenDialog1(this),
      login_(this),
      ADOConnection1(login_, namedADOConnection1(std::move(options)),
                     database::ServerConnectionOptions{"ADOConnection1"}),
      ADOQuery1(ADOConnection1) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(maker::mainWindowCaption());
    setFont(designFont(QStringLiteral("Arial")));
    setTextColour(*this, Qt::black);
    // Client area of the 817 x 623 design window.
    resize(809, 589);

    buildPanel();
    buildGrid();
    messages_.setBeforeFailure([this] { DBGridEh1->showQuery(); });
    WebBrowser3 = new WebPane(this, QStringLiteral("\\et_gg\\et_rj_bb.html"));
    WebBrowser3->setObjectName(QStringLiteral("WebBrowser3"));
    WebBrowser3->setFixedHeight(80);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(WebBrowser3);

    applyTabOrder();
    for (WebPane* pane : {WebBrowser1, WebBrowser2, WebBrowser3}) {
        // A pane's page widget arrives with its first page and joins the focus chain at its
        // end; the design order is restored once it is in place.
        connect(pane, &WebPane::pageWidgetAdded, this, &TForm1::applyTabOrder,
                Qt::QueuedConnection);
    }

    // These come after buildPanel(), as the run takes the gauge, and in this order, as the run
    // takes the selection. The header declares run_ after selection_, so it is destroyed first.
    selection_ = std::make_unique<database::TableSelection>(ADOConnection1, ADOQuery1, *this,
                                                            messages_, OpenDialog1);
    run_ = std::make_unique<database::BatchRun>(*selection_, ADOQuery1, ADOConnection1, *this,
                                                messages_, *Gauge1, *this, about_);
    run_->setStopRequest(&runStop_);
    FormCreate();
}

TForm1::~TForm1() = default;

// Positions are fixed coordinates inside the panel, and controls created later lie on top of
// earlier ones. That matters where they overlap: BitBtn1 covers Label4 completely, and BitBtn4,
// from y 51 to 76, covers the top of WebBrowser2, which starts at y 57.
void TForm1::buildPanel() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(153);
    Panel1->setFocusPolicy(Qt::NoFocus);

    const QFont arial = designFont(QStringLiteral("Arial"));
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("汉字源字段"), QRect(406, 12, 73, 13));
    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("首拼码字段"), QRect(564, 12, 99, 13));
    Label3 = makeLabel(Panel1, "Label3", QStringLiteral("表名"), QRect(104, 34, 33, 15));
    Label4 = makeLabel(Panel1, "Label4", QStringLiteral("access数据库文件"), QRect(8, 10, 111, 13));
    Gauge1 = place(new Gauge(Panel1), "Gauge1", QRect(419, 35, 313, 20));
    Gauge1->setFont(arial);
    Image1 = place(new DoubleClickArea(Panel1), "Image1", QRect(8, 32, 89, 25));
    WebBrowser2 = place(new WebPane(Panel1, QStringLiteral("\\g_gg\\rjsj_fx.html")), "WebBrowser2",
                        QRect(736, 57, 68, 90));
    BitBtn1 =
        makeButton(Panel1, "BitBtn1", QStringLiteral("选择access数据库文件"), QRect(4, 6, 133, 25));
    Edit1 = makeEdit(Panel1, "Edit1", QString(), QRect(139, 8, 225, 21),
                     designFont(QStringLiteral("MS Sans Serif")), Qt::blue);
    Edit1->setReadOnly(true);
    BitBtn2 = makeButton(Panel1, "BitBtn2", QStringLiteral("开始执行"), QRect(736, 7, 69, 42));
    BitBtn2->setFont(designFont(QStringLiteral("Arial"), true));
    setTextColour(*BitBtn2, Qt::blue);
    Edit2 =
        makeEdit(Panel1, "Edit2", QStringLiteral("ypml"), QRect(139, 32, 107, 22), arial, Qt::blue);
    Edit3 =
        makeEdit(Panel1, "Edit3", QStringLiteral("name"), QRect(482, 8, 79, 22), arial, Qt::red);
    Edit4 = makeEdit(Panel1, "Edit4", QStringLiteral("vek"), QRect(667, 8, 63, 22), arial, Qt::red);
    BitBtn3 =
        makeButton(Panel1, "BitBtn3", QStringLiteral("打开数据库表"), QRect(259, 32, 105, 23));
    WebBrowser1 = place(new WebPane(Panel1, QStringLiteral("\\g_gg\\rjsj_hf.html")), "WebBrowser1",
                        QRect(4, 57, 728, 90));
    BitBtn4 = makeButton(Panel1, "BitBtn4", QStringLiteral("关于本软件"), QRect(736, 51, 69, 25));
    BitBtn4->setFont(arial);
    setTextColour(*BitBtn4, Qt::red);

    accurateMode_ = new AccurateMode(*Panel1, *Image1);
    runOptions_ = new RunOptionsMenu(*BitBtn2);
    new BackupSetting(*Panel1, ADOConnection1.access());
    // The path box's context menu reaches database servers: the panel has no room for more.
    PopupMenu2 = new QMenu(Edit1);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* serverItem = PopupMenu2->addAction(QStringLiteral("连接数据库服务器…"));
    serverItem->setObjectName(QStringLiteral("ServerItem"));
    Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Edit1, &QWidget::customContextMenuRequested, PopupMenu2,
            [this](const QPoint& at) { PopupMenu2->popup(Edit1->mapToGlobal(at)); });
    connect(serverItem, &QAction::triggered, this, &TForm1::ServerItemClick);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(Image1, &DoubleClickArea::doubleClicked, this, &TForm1::Image1DblClick);
    connect(&runOptions_->previewItem(), &QAction::triggered, this, &TForm1::PreviewItemClick);
}

void TForm1::buildGrid() {
    DBGridEh1 = new RecordGrid(this, ADOQuery1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
}

// Each call puts its second control right after its first, so the chain holds only when the pairs
// run from front to back. It can be repeated, as it is after a pane's page arrives.
void TForm1::applyTabOrder() {
    setTabOrder(BitBtn1, Edit1);
    setTabOrder(Edit1, BitBtn2);
    setTabOrder(BitBtn2, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, BitBtn3);
    setTabOrder(BitBtn3, WebBrowser1);
    setTabOrder(WebBrowser1, WebBrowser2);
    setTabOrder(WebBrowser2, BitBtn4);
    setTabOrder(BitBtn4, DBGridEh1);
    setTabOrder(DBGridEh1, WebBrowser3);
}

void TForm1::setAboutWindow(TForm2& form2) {
    about_.form2 = &form2;
}

void TForm1::FormCreate() {
    selection_->clear();
}

void TForm1::FormShow() {
    selection_->showDefaultFile(QCoreApplication::applicationFilePath().toStdString());
}

void TForm1::FormActivate() {
    RefreshMainPanes();
}

void TForm1::BitBtn1Click() {
    // The guard refreshes the grid on every way out, a thrown exception included.
    const auto showTheClosedTable = qScopeGuard([this] { DBGridEh1->showQuery(); });
    selection_->chooseFile();
}

void TForm1::ServerItemClick() {
    ServerDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Made only after the dialog is accepted, so cancelling leaves the grid untouched.
    const auto showTheClosedTable = qScopeGuard([this] { DBGridEh1->showQuery(); });
    selection_->useDatabase(dialog.address());
}

// An empty outcome means that the run never started. It equals neither Completed nor Stopped, so
// the handler then ends at the second test without a message of its own.
void TForm1::BitBtn2Click() {
    // The grid shows where the run left the query, also when it stopped on a failure.
    const auto showWhereTheRunEnded = qScopeGuard([this] { DBGridEh1->showQuery(); });
    RunRecords records;
    const std::optional<database::RunOutcome> outcome =
        runRecords(runOptions_->runOptions(), records);
    if (outcome == database::RunOutcome::Completed && !records.skips().isEmpty()) {
        const database::RunCounts& counts = run_->counts();
        // The guard above acts only after the message box is closed, so the grid is refreshed here
        // to be up to date behind it.
        DBGridEh1->showQuery();
        showMessage(this,
                    QStringLiteral("首拼码已生成，%1条记录出错被跳过：填写%2条，不变%3条。")
                        .arg(counts.skipped)
                        .arg(counts.filled)
                        .arg(counts.unchanged),
                    records.skipLines());
    }
    if (outcome != database::RunOutcome::Stopped) return;
    const database::SavedRecords saved = run_->lastSaved();
    DBGridEh1->showQuery();
    QString said = QStringLiteral("已停止：%1条记录已保存").arg(saved.count);
    // The saved records are taken as one consecutive stretch: first 5 and count 3 give 5 + 3 - 1 =
    // 7, so rows 5 to 7. With a count of 0 there is no range to name.
    if (saved.count > 0) {
        said += QStringLiteral("（第%1–%2行）").arg(saved.first).arg(saved.first + saved.count - 1);
    }
    showMessage(this, said);
    closeIfAsked(*outcome);
}

void TForm1::PreviewItemClick() {
    const auto showTheStartAgain = qScopeGuard([this] { DBGridEh1->showQuery(); });
    // A preview leaves the current record where it was, so that the run starts there.
    const int start = selection_->tableOpened() ? ADOQuery1.recNo() : 0;
    database::RunOptions options = runOptions_->runOptions();
    options.dryRun = true;
    RunRecords records;
    const std::optional<database::RunOutcome> outcome = runRecords(options, records);
    if (start > 0 && ADOQuery1.isOpen()) ADOQuery1.moveTo(start);
    if (outcome == database::RunOutcome::Stopped) closeIfAsked(*outcome);
    if (outcome != database::RunOutcome::Completed) return;
    DBGridEh1->showQuery();
    PreviewDialog preview(this, records, run_->counts());
    preview.exec();
}

// The code function comes first, so a bad word list returns before the options, the observer or
// the stop flags are touched. Only that step is caught here; an exception thrown by the run itself
// passes to the caller.
std::optional<database::RunOutcome> TForm1::runRecords(const database::RunOptions& options,
                                                       RunRecords& records) {
    try {
        run_->setCodeFunction(accurateMode_->codeFunction(databaseFile()));
    } catch (const std::exception& error) {
        showMessage(this, QStringLiteral("首拼码词典有误：") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    run_->setOptions(options, &records);
    // Going on past a refused record needs each refusal at its own record.
    ADOConnection1.server().setImmediateWrites(options.keepGoing);
    // Cleared for each run, or a stop chosen during an earlier one would still be standing.
    runStop_.stop = false;
    runStop_.closeWhenStopped = false;
    runStop_.running = true;
    // Runs after success and after an exception alike. Without it closeEvent() would go on asking
    // about a run that is over, and run_ would keep a pointer to the caller's records, which end
    // with its handler. The stop flags stay, as closeIfAsked() still reads closeWhenStopped.
    const auto ended = qScopeGuard([this] {
        runStop_.running = false;
        run_->setOptions({}, nullptr);
    });
    return run_->fillFromCurrentRecord();
}

void TForm1::closeIfAsked(database::RunOutcome outcome) {
    if (outcome == database::RunOutcome::Stopped && runStop_.closeWhenStopped) {
        // By the time the timer fires, running is false, so closeEvent() lets the close through
        // instead of asking.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// A close request let in by stopRequested() lands here in the middle of the run, which waits until
// the question is answered. The event is refused whatever the answer; after a Yes, closeIfAsked()
// closes the window later and further requests are refused without asking again.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!runStop_.running) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (runStop_.stop) return;
    const auto answer = QMessageBox::question(this, maker::applicationTitle(),
                                              QStringLiteral("首拼码正在生成，要停止吗？"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        runStop_.stop = true;
        runStop_.closeWhenStopped = true;
    }
}

// Handles events at most once in 100 ms, so that frequent calls cost little: after a look at 0 ms,
// calls at 40 and 99 ms just return the flag, and one at 100 ms looks again. The flag is read
// after the events, so a Yes given during this call is already in its result.
bool TForm1::RunStop::stopRequested() {
    constexpr auto kLookEvery = std::chrono::milliseconds(100);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ >= kLookEvery) {
        lastLook_ = now;
        // Not the user's clicks and keys: the window stays as unresponsive as a run makes it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return stop;
}

void TForm1::BitBtn3Click() {
    const auto showTheTable = qScopeGuard([this] { DBGridEh1->showQuery(); });
    selection_->openTable();
}

void TForm1::BitBtn4Click() {
    about_.show();
}

void TForm1::Image1DblClick() {
    showMessage(this, maker::creditsMessage());
}

void TForm1::RefreshMainPanes() {
    WebBrowser1->navigate();
    WebBrowser2->navigate();
    WebBrowser3->navigate();
}

// No copy of these settings is kept: each call returns the text its edit box holds at that moment,
// in UTF-8.
std::string TForm1::databaseFile() const {
    return Edit1->text().toStdString();
}

void TForm1::setDatabaseFile(const std::string& text) {
    Edit1->setText(QString::fromStdString(text));
}

std::string TForm1::tableName() const {
    return Edit2->text().toStdString();
}

std::string TForm1::sourceColumn() const {
    return Edit3->text().toStdString();
}

std::string TForm1::destinationColumn() const {
    return Edit4->text().toStdString();
}

void TForm1::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // must not set the default file again or expect a new activation.
    if (!event->spontaneous()) {
        FormShow();
        centreOnDesktop();
        activation_.expectActivation();
    }
    QWidget::showEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && activation_.answers(*this)) {
        FormActivate();
    }
}

void TForm1::centreOnDesktop() {
    // The exchange marks the window as placed on the first call, so later shows leave it where the
    // user moved it.
    if (std::exchange(placed_, true) || screen() == nullptr) {
        return;
    }
    // On a desktop of 1920 x 1040, an outer size of 817 x 623 gives offsets of 551 and 208 from
    // the desktop's corner. A window larger than the desktop would give a negative offset; max()
    // keeps its top left corner visible instead.
    const QRect desktop = screen()->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(desktop.left() + std::max(0, (desktop.width() - outer.width()) / 2),
         desktop.top() + std::max(0, (desktop.height() - outer.height()) / 2));
}

// The About button and the batch run both come through here, so setAboutWindow() has to be called
// before either needs it.
void TForm1::AboutLink::show() {
    if (form2 == nullptr) {
        throw database::Error("The About window has not been created yet");
    }
    form2->Show();
}

}  // namespace ui
