/*
 * Ties the grid's selected row to the query's current record in both directions. A row picked by
 * the user goes through followSelection to the query; the query's own position comes back through
 * showQuery, which has to be called after the query changes elsewhere. Records count from 1 and
 * rows from 0, so record 5 is row 4.
 */
#include "RecordGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <utility>

#include "Fonts.h"
#include "MessageBoxes.h"
#include "QueryTableModel.h"

namespace ui {

RecordGrid::RecordGrid(QWidget* parent, database::RecordCursor& query)
    : QTableView(parent), query_(query), model_(new QueryTableModel(query, this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setFont(designFont(QStringLiteral("Arial")));
    setTextColour(*this, Qt::blue);
    horizontalHeader()->setFont(designFont(QStringLiteral("Arial"), true));
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Fixed row heights keep a large table from being measured row by row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This has to follow setModel, which installs a new selection model; a later setModel would
    // leave the connection on the old one.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { followSelection(current); });
}

void RecordGrid::showQuery() {
    // While the flag is set, followSelection ignores selection changes, so selecting a row here
    // cannot move the query. The former value is put back at the end, not plain false, so that a
    // nested call does not lift the guard early.
    const bool wasShowing = std::exchange(showing_, true);
    model_->refresh();
    // An open query without a current record leaves the grid with no selection.
    if (query_.isOpen() && query_.recNo() > 0) {
        const QModelIndex current = model_->index(query_.recNo() - 1, 0);
        selectionModel()->setCurrentIndex(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(current);
    }
    showing_ = wasShowing;
}

void RecordGrid::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly: Ctrl+Shift+Delete goes on to the table view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        deleteCurrentRecord();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RecordGrid::followSelection(const QModelIndex& current) {
    // The last test spares the query a move to the record it is already on.
    if (!showing_ && current.isValid() && query_.isOpen() && current.row() + 1 != query_.recNo()) {
        query_.moveTo(current.row() + 1);
    }
}

void RecordGrid::deleteCurrentRecord() {
    // The question comes last, so it is asked only when there is a record to delete.
    if (!query_.isOpen() || query_.recNo() < 1 || !confirmDelete(this)) {
        return;
    }
    query_.deleteCurrent();
    // The row count has changed, so the model is refreshed and the record the query now stands on
    // is selected.
    showQuery();
}

}  // namespace ui
