/*
 * Lays out the result of a finished dry run as a summary line, a list of changes and, if there are
 * any, a list of skipped records. The constructor copies all it shows into widgets and keeps no
 * reference to the records or counts, so they may go once it returns. The OK button only closes
 * the dialog.
 */
#include "PreviewDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MakerTexts.h"

namespace ui {
namespace {

// The titles fix the number of columns and `rows` the number of rows; setCell fills cells within
// these bounds and does not extend the table. The row header is hidden because the first column
// carries the record number. The parent owns the list.
QTableWidget* makeList(QWidget* parent, const char* name, const QStringList& titles, int rows) {
    auto* list = new QTableWidget(rows, static_cast<int>(titles.size()), parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHorizontalHeaderLabels(titles);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

void setCell(QTableWidget& list, int row, int column, const QString& text) {
    // The table takes ownership of the item and deletes it, also when a later call replaces it.
    list.setItem(row, column, new QTableWidgetItem(text));
}

}  // namespace

PreviewDialog::PreviewDialog(QWidget* parent, const RunRecords& records,
                             const database::RunCounts& counts)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(maker::applicationTitle());
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);

    // Each arg fills the lowest marker still open, so the order of the calls matters: counts of
    // 12, 3 and 1 read "将填写12条，不变3条，跳过1条".
    auto* summary =
        new QLabel(QStringLiteral("预览（未写入任何记录）：将填写%1条，不变%2条，跳过%3条")
                       .arg(counts.filled)
                       .arg(counts.unchanged)
                       .arg(counts.skipped),
                   this);
    summary->setObjectName(QStringLiteral("PreviewSummary"));
    layout->addWidget(summary);

    const auto& changes = records.changes();
    QTableWidget* list = makeList(this, "PreviewList",
                                  {QStringLiteral("行"), QStringLiteral("源字段"),
                                   QStringLiteral("原首拼码"), QStringLiteral("新首拼码")},
                                  static_cast<int>(changes.size()));
    for (int row = 0; row < changes.size(); ++row) {
        const RunRecords::Change& change = changes[row];
        // The row only counts changes, while the cell shows the record's own number: the first row
        // may well show 57.
        setCell(*list, row, 0, QString::number(change.record));
        setCell(*list, row, 1, change.source);
        // A record without an old code looks the same here as one whose old code is empty.
        setCell(*list, row, 2, change.old.value_or(QString()));
        setCell(*list, row, 3, change.code);
    }
    // The stretch of 1 gives this list the spare height when the dialog grows.
    layout->addWidget(list, 1);

    const auto& skips = records.skips();
    if (!skips.isEmpty()) {
        QTableWidget* skipped =
            makeList(this, "SkippedList", {QStringLiteral("行"), QStringLiteral("跳过的原因")},
                     static_cast<int>(skips.size()));
        for (int row = 0; row < skips.size(); ++row) {
            setCell(*skipped, row, 0, QString::number(skips[row].record));
            setCell(*skipped, row, 1, skips[row].reason);
        }
        layout->addWidget(skipped);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace ui
