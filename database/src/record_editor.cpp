/*
 * Keeps a position and an edit state over the records of an open query, and leaves reading and
 * writing them to the derived class. An edit goes from edit through setFieldText to post or
 * cancel; changed_ collects the columns that were set, and post hands them to writeRecord. Moving
 * with next or moveTo posts a pending edit first, while deleteCurrent drops it. Posting is not
 * saving: flush and saveIfDue do that.
 */
#include "database/record_editor.h"

#include <algorithm>

#include "column_values.h"
#include "database/error.h"
#include "database/name_suggestions.h"

namespace database {

RecordEditor::RecordEditor(DataConnection& connection) : connection_(connection) {}

void RecordEditor::requireOpen() const {
    if (!isOpen()) throw Error("the query is not open");
}

void RecordEditor::requireRecord() const {
    if (!hasRecord()) throw Error("the table has no current record");
}

int RecordEditor::recordCount() const {
    requireOpen();
    return static_cast<int>(selectedCount());
}

int RecordEditor::recNo() const {
    requireOpen();
    // Record numbers count from 1 and position_ from 0, so position_ 4 is record 5. The blank
    // record of Insert has no number.
    if (selectedCount() == 0 || state_ == State::Insert) return -1;
    return static_cast<int>(position_) + 1;
}

int RecordEditor::columnIndex(std::string_view name) const {
    const std::vector<jet::Column>& definitions = columns();
    // A run asks for the same two names on every record.
    const auto known = columnIndexes_.find(name);
    if (known != columnIndexes_.end()) return known->second;
    const std::optional<int> found = findColumn(name);
    if (!found) {
        throw Error("the table has no column \"" + std::string(name) + "\"" +
                    nameSuggestion(name, columnNames(definitions), "columns"));
    }
    // Only names that were found are kept; the indexes hold for one table, so resetEditing clears
    // them.
    columnIndexes_.emplace(std::string(name), *found);
    return *found;
}

void RecordEditor::edit() {
    requireOpen();
    if (state_ != State::Browse) return;
    if (connection_.readOnly()) throw Error("the database is open read-only");
    // An empty table gives a blank record to fill in, but post refuses it, so cancel is the way
    // out of Insert.
    if (selectedCount() == 0) {
        loadBlankRecord();
        state_ = State::Insert;
        return;
    }
    beforeEdit();
    // A record that could not be read when it became current is read again, or not edited.
    if (!hasRecord()) loadCurrent();
    state_ = State::Edit;
}

std::string RecordEditor::fieldText(std::string_view column) const {
    std::optional<std::string> text = fieldTextOrNull(column);
    if (text) return std::move(*text);
    const jet::Column& definition = columns()[static_cast<std::size_t>(columnIndex(column))];
    // Only a NULL memo reads as empty text; callers that must tell NULL apart use fieldTextOrNull.
    if (definition.type == jet::ColumnType::Memo) return {};
    throw Error("column \"" + definition.name + "\" is NULL");
}

void RecordEditor::setFieldText(std::string_view column, std::string_view text) {
    const int index = columnIndex(column);
    if (state_ == State::Browse) throw Error("the current record is not being edited");
    // Stored first, so that a refused text throws before its column counts as changed. A column
    // set twice is listed once.
    storeText(index, text);
    if (std::find(changed_.begin(), changed_.end(), index) == changed_.end()) {
        changed_.push_back(index);
    }
}

void RecordEditor::post() {
    requireOpen();
    if (state_ == State::Insert) throw Error("adding records to a table is not supported");
    if (state_ == State::Browse) return;
    // A refused write leaves the edit pending, to be posted again or cancelled.
    if (!changed_.empty()) writeRecord(changed_);
    changed_.clear();
    state_ = State::Browse;
}

void RecordEditor::cancel() {
    if (state_ == State::Browse) return;
    changed_.clear();
    // Browse is set before the record is read again, so the edit is over even when that reading
    // fails.
    state_ = State::Browse;
    loadCurrent();
}

void RecordEditor::next() {
    requireOpen();
    // On the last record a pending edit is still posted, though the position stays.
    if (state_ != State::Browse) post();
    if (position_ + 1 < selectedCount()) {
        ++position_;
        loadCurrent();
    }
}

void RecordEditor::moveTo(int recNo) {
    requireOpen();
    const std::size_t count = selectedCount();
    // Checked before posting, so a wrong number leaves the edit pending.
    if (recNo < 1 || static_cast<std::size_t>(recNo) > count) {
        throw Error("there is no record " + std::to_string(recNo) + " of " + std::to_string(count));
    }
    if (state_ != State::Browse) post();
    position_ = static_cast<std::size_t>(recNo - 1);
    loadCurrent();
}

void RecordEditor::deleteCurrent() {
    requireOpen();
    cancel();
    if (selectedCount() == 0) throw Error("the table has no record to delete");
    if (connection_.readOnly()) throw Error("the database is open read-only");
    removeCurrent();
    // The following record moves into the freed position; after deleting the last of five,
    // position 4 becomes 3.
    keepPositionWithin(selectedCount());
    loadCurrent();
}

void RecordEditor::keepPositionWithin(std::size_t count) {
    // The count is unsigned, so zero is handled apart: 0 - 1 would wrap to a huge position.
    position_ = std::min(position_, count == 0 ? 0 : count - 1);
}

void RecordEditor::flush() {
    if (!connection_.connected()) return;
    try {
        saveAll();
    } catch (...) {
        // Cached records may show changes that were not saved, so they are dropped before the
        // error goes on to the caller.
        forgetUnsaved();
        throw;
    }
}

void RecordEditor::saveIfDue() {
    if (!connection_.connected()) return;
    try {
        saveDue();
    } catch (...) {
        forgetUnsaved();
        throw;
    }
}

int RecordEditor::columnCount() const {
    return static_cast<int>(columns().size());
}

std::string RecordEditor::columnName(int column) const {
    return columns().at(static_cast<std::size_t>(column)).name;
}

void RecordEditor::resetEditing() {
    position_ = 0;
    state_ = State::Browse;
    changed_.clear();
    columnIndexes_.clear();
}

}  // namespace database
