/*
 * Reads, scans and changes the rows of one table and reports failures with the file, the table
 * and, where known, the row. Reads walk the pages of the table's usage map or go straight to one
 * row, then decode through one layout buffer shared by the whole object. Changes go through
 * stageChange, which obtains the writer, has the caller's plan built and stages it. The writer is
 * made on first use, after a check of the whole table and the loading of its rules, and reread
 * drops all of this so that it is rebuilt from the new definition.
 */
#include "table/table_impl.h"

#include <algorithm>
#include <exception>

#include "check/check.h"
#include "jet/value_text.h"
#include "page/data_page.h"
#include "page/usage_map.h"

namespace jet {
namespace {

// What a library below the engine says on a failure (an allocation, a range) means nothing to
// a user; the data it failed on is what went wrong.
constexpr const char* kUnhandled = "the data here cannot be handled (the file may be damaged)";

// The properties in `blob`; empty, with the reason in `fault`, when they cannot be read.
TableProperties readProperties(TextCodec& text, const Binary& blob, std::string& fault) {
    // A fault from fetching the blob is kept as it is and the blob is not parsed. The fault does
    // not stop reads; readRules raises it when a write is tried.
    if (!fault.empty()) return {};
    try {
        return parseProperties(Bytes(blob), text);
    } catch (const Error& e) {
        fault = e.what();
        return {};
    }
}

// The columns as the API shows them: a calculated one as the type of its value (its
// ResultType, which it keeps in `definition`; without it the value is only its bytes).
std::vector<Column> publicColumns(TableDefinition& definition, const TableProperties& properties) {
    std::vector<Column> columns;
    for (ColumnDefinition& column : definition.columns) {
        columns.push_back(column.column);
        if (!column.calculated) continue;
        const auto found = properties.columns.find(propertyKey(fromUtf8(column.column.name)));
        // A missing ResultType and a stored 0 are treated alike: both give Binary.
        column.calculatedType =
            found != properties.columns.end() && found->second.resultType.value_or(0) != 0
                ? static_cast<ColumnType>(*found->second.resultType)
                : ColumnType::Binary;
        columns.back().type = column.calculatedType;
        columns.back().calculated = true;
    }
    return columns;
}

}  // namespace

// Calls `visit` for the data pages that belong to this table, in the order the usage map lists
// them. Pages of other known types are skipped, while a type outside the known range is an error,
// since it suggests the map or the page is damaged.
void forEachDataPage(const DatabaseContext& context, const TableDefinition& definition,
                     const std::function<void(const DataPage&)>& visit) {
    for (const std::uint32_t page :
         readUsageMap(context.pager, context.layout, definition.ownedPages)) {
        PageRef image = context.pager.read(page);
        // The map also lists the table's definition, index and usage bitmap pages.
        const std::uint8_t type = (*image)[0];
        if (type < static_cast<std::uint8_t>(PageType::Data) ||
            type > static_cast<std::uint8_t>(PageType::UsageBitmap)) {
            throw Error("page " + std::to_string(page) + ", listed among the table's pages, has " +
                        "unknown type " + std::to_string(type));
        }
        if (type != static_cast<std::uint8_t>(PageType::Data)) continue;
        const DataPage data(context.layout, std::move(image), page);
        // A data page counts only if its own header names this definition as owner; long-value
        // pages hold pieces of memo and OLE values, not rows.
        if (data.owner() == definition.page && !data.isLongValuePage()) visit(data);
    }
}

std::vector<std::uint32_t> dataPagesOf(const DatabaseContext& context,
                                       const TableDefinition& definition) {
    std::vector<std::uint32_t> pages;
    forEachDataPage(context, definition,
                    [&pages](const DataPage& data) { pages.push_back(data.number()); });
    return pages;
}

// Lists the slots not marked deleted. A moved row is listed under the slot that points to it, the
// id by which readRow finds it.
RowList liveRowsOf(const DatabaseContext& context, const TableDefinition& definition) {
    RowList rows;
    forEachDataPage(context, definition, [&rows](const DataPage& data) {
        for (int slot = 0; slot < data.slotCount(); ++slot) {
            if (data.slotEntry(slot) & kRowDeleted) continue;
            rows.append({data.number(), static_cast<std::uint8_t>(slot)});
        }
    });
    return rows;
}

TableImpl::TableImpl(const DatabaseContext& context, std::string name, TableDefinition definition,
                     Binary properties, std::string propertiesFault)
    : context_(context),
      name_(std::move(name)),
      definition_(std::move(definition)),
      propertiesFault_(std::move(propertiesFault)) {
    // Order matters: parsing the properties may set the fault, and publicColumns needs the parsed
    // properties to store each calculated column's value type in `definition_`.
    properties_ = readProperties(context_.text, properties, propertiesFault_);
    columns_ = publicColumns(definition_, properties_);
    indexes_ = publicIndexes(definition_);
}

// Takes over a definition read again from the file. The columns are compared before anything is
// replaced, since callers hold column positions; if they differ, the table is marked lost and its
// old state stays. The comparison also fills in the calculated types of the new definition, so it
// has to come before the move.
void TableImpl::reread(TableDefinition definition, Binary properties, std::string propertiesFault) {
    TableProperties parsed = readProperties(context_.text, properties, propertiesFault);
    if (publicColumns(definition, parsed) != columns_) {
        lose("another program changed the table's columns; open it again");
        return;
    }
    // These were all built from the old definition. The next write makes them anew, which also
    // repeats the damage check.
    writer_.reset();
    rules_.reset();
    calculated_.reset();
    keyColumns_.reset();
    definition_ = std::move(definition);
    indexes_ = publicIndexes(definition_);
    properties_ = std::move(parsed);
    propertiesFault_ = std::move(propertiesFault);
}

// From here on requireFound throws `reason` for reads and writes alike. The reason must not be
// empty, because an empty `lost_` means the table is usable.
void TableImpl::lose(std::string reason) {
    writer_.reset();
    lost_ = std::move(reason);
}

void TableImpl::requireFound() const {
    if (!lost_.empty()) throw Error(lost_);
}

// Puts the file and table before the message. Together with failAt this reads "<path>: table
// Orders: row at page 12 slot 3: ...".
void TableImpl::fail(const Error& error) const {
    throw Error(context_.pager.path() + ": table " + name_ + ": " + error.what());
}

// Ignores case for A to Z only; other letters must match byte for byte, so "ID" finds "Id" but "Ä"
// does not find "ä". The first match wins, and no match gives nullopt.
std::optional<int> TableImpl::findColumn(std::string_view name) const {
    const auto lower = [](std::string_view text) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    };
    const std::string wanted = lower(name);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (lower(columns_[i].name) == wanted) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::vector<RowId> TableImpl::rowIds() {
    const RowList rows = rowList();
    return {rows.begin(), rows.end()};
}

// The read scope covers the whole walk, and requireFound runs inside the `try` so that its error
// also gets the file and table name.
RowList TableImpl::rowList() {
    try {
        const Pager::ReadScope reading(context_.pager);
        requireFound();
        return liveRowsOf(context_, definition_);
    } catch (const Error& e) {
        fail(e);
    } catch (const std::exception&) {
        fail(Error(kUnhandled));
    }
}

void TableImpl::failAt(RowId row, const Error& error) const {
    fail(Error("row at page " + std::to_string(row.page) + " slot " + std::to_string(row.slot) +
               ": " + error.what()));
}

// Overwrites `layout_`, which holds a view of `bytes` and not a copy, so the page behind them must
// stay alive until the values are decoded.
void TableImpl::decodeRow(Bytes bytes, std::vector<Value>& values) {
    parseRowInto(context_.layout, bytes, hasVariablePart(definition_), layout_);
    context_.values.decodeRowInto(layout_, definition_.columns, values);
}

// Positions of the columns used by at least one real index, ascending and without repeats, worked
// out once and kept until reread. With columns numbered 0, 2 and 5 and one index on number 5, the
// result is just {2}.
const std::vector<std::size_t>& TableImpl::keyColumns() {
    if (!keyColumns_) {
        keyColumns_.emplace();
        for (std::size_t i = 0; i < definition_.columns.size(); ++i) {
            const int number = definition_.columns[i].column.number;
            const bool inKey = std::any_of(
                definition_.realIndexes.begin(), definition_.realIndexes.end(),
                [&](const RealIndexDefinition& index) {
                    return std::any_of(index.columns.begin(), index.columns.end(),
                                       [&](const auto& key) { return key.columnNumber == number; });
                });
            if (inKey) keyColumns_->push_back(i);
        }
    }
    return *keyColumns_;
}

std::vector<Value> TableImpl::readRow(RowId row) {
    std::vector<Value> values;
    readRowInto(row, values);
    return values;
}

std::vector<Value> TableImpl::keyValues(Bytes stored) {
    std::vector<Value> values;
    keyValuesInto(stored, values);
    return values;
}

// Asks the decoder for the key columns only, which spares decoding the rest when just index
// entries are needed. It uses the same `layout_` as decodeRow, so the two must not overlap.
void TableImpl::keyValuesInto(Bytes stored, std::vector<Value>& values) {
    parseRowInto(context_.layout, stored, hasVariablePart(definition_), layout_);
    context_.values.decodeColumnsInto(layout_, definition_.columns, keyColumns(), values);
}

void TableImpl::readRowInto(RowId row, std::vector<Value>& values) {
    try {
        const Pager::ReadScope reading(context_.pager);
        requireFound();
        // A run reads each row just before changing it, mostly on the page it changed the row
        // before on: read where the writer holds it, that page is not laid out for each read.
        if (writer_) {
            if (const std::optional<Bytes> held = writer_->heldRow(row)) {
                decodeRow(*held, values);
                return;
            }
        }
        // `bytes` is kept in a local because decodeRow works on a view of it.
        const RowBytes bytes = locateRow(context_.pager, context_.layout, definition_.page, row);
        decodeRow(bytes.bytes, values);
    } catch (const Error& e) {
        failAt(row, e);
    } catch (const std::exception&) {
        failAt(row, Error(kUnhandled));
    }
}

// Decodes each live row into one reused vector and hands it to `visit`, so a visitor that wants to
// keep the values must copy or move them out. The read scope stays open while the visitor runs.
void TableImpl::scan(const std::function<void(RowId, std::vector<Value>&)>& visit) {
    std::vector<Value> values;
    // Page 0 means no data page has been reached yet; an error at that stage is reported for the
    // table and not for a row.
    RowId row{0, 0};
    // The visitor's own failure is the caller's business, not a fault of the data.
    std::exception_ptr visitFailed;
    try {
        const Pager::ReadScope reading(context_.pager);
        requireFound();
        forEachDataPage(context_, definition_, [&](const DataPage& data) {
            row = {data.number(), 0};
            for (int slot = 0; slot < data.slotCount(); ++slot) {
                row.slot = static_cast<std::uint8_t>(slot);
                const std::uint16_t entry = data.slotEntry(slot);
                if (entry & kRowDeleted) continue;
                // The slot here only points to where the row now lies. locateRow fetches those
                // bytes, while the visitor still gets the id of this slot.
                if (entry & kRowMoved) {
                    const RowBytes moved =
                        locateRow(context_.pager, context_.layout, definition_.page, row);
                    decodeRow(moved.bytes, values);
                } else {
                    decodeRow(data.row(slot), values);
                }
                try {
                    visit(row, values);
                } catch (...) {
                    // A visitor may throw an Error too, so the outer handlers cannot tell by type
                    // whose failure it was. The saved pointer tells them, and they test it first
                    // so the exception reaches the caller without a row prefix.
                    visitFailed = std::current_exception();
                    throw;
                }
            }
        });
    } catch (const Error& e) {
        if (visitFailed) std::rethrow_exception(visitFailed);
        if (row.page == 0) fail(e);
        failAt(row, e);
    } catch (const std::exception&) {
        if (visitFailed) std::rethrow_exception(visitFailed);
        if (row.page == 0) fail(Error(kUnhandled));
        failAt(row, Error(kUnhandled));
    }
}

// A write touches the table's data pages and slot tables, its usage maps, moved rows, indexes,
// long-value chains and the global usage map: all are checked before the first one, so that a
// damaged table is refused with nothing written rather than damaged further.
void TableImpl::verifyBeforeWriting() {
    // The checker gets keyValuesInto as a callback so that it can compare rows with index entries,
    // using this table's own decoding. The rules are loaded only once no fault is found.
    const std::vector<std::string> faults = checkTables(
        context_.pager, context_.layout,
        {CheckedTable{name_, &definition_, [this](Bytes stored, std::vector<Value>& values) {
                          keyValuesInto(stored, values);
                      }}});
    if (faults.empty()) {
        readRules();
        return;
    }
    // The faults name the table, as this message will.
    std::string fault = faults.front();
    // Without this, the table name would appear twice, as fail adds it again. Only the first fault
    // is quoted; with three, the message ends in "(and 2 more)".
    if (const std::string own = "table " + name_ + ": "; fault.rfind(own, 0) == 0) {
        fault.erase(0, own.size());
    }
    std::string message = "the table is damaged, so nothing is written to it: " + fault;
    if (faults.size() > 1) message += " (and " + std::to_string(faults.size() - 1) + " more)";
    throw Error(message);
}

// The rules Access enforces on every save; a table whose rules cannot all be known or evaluated
// is not written.
void TableImpl::readRules() {
    // A table with unreadable properties can be read but not written, since a rule could be broken
    // unnoticed.
    if (!propertiesFault_.empty()) {
        throw Error(
            "its properties (Required, validation rules) cannot be read, so nothing is "
            "written to it: " +
            propertiesFault_);
    }
    rules_.emplace(properties_, definition_.columns);
    calculated_.emplace(properties_, definition_);
}

// The full check runs once per writer, not once per change. Since `writer_` is set only after
// verifyBeforeWriting returns, an existing writer implies that `rules_` and `calculated_` are
// filled, which updateRow relies on. If the check throws, no writer is kept and the next write
// checks again.
Writer& TableImpl::writer() {
    if (!context_.pager.writable()) throw Error("the file was opened read-only");
    if (!writer_) {
        verifyBeforeWriting();
        writer_ = std::make_unique<Writer>(context_.pager, context_.layout, definition_,
                                           context_.text.codePage());
    }
    return *writer_;
}

// The common path of a change: begin writing, get the writer, let `plan` build the page changes,
// stage them, then tell the writer they were applied. If the plan throws, nothing of it is staged
// and neither the writer's state nor `changeCount_` moves on.
template <typename Plan>
void TableImpl::stageChange(RowId row, Plan plan) {
    try {
        context_.pager.beginWriting();
        requireFound();
        Writer& writer = this->writer();
        context_.pager.stage(plan(writer));
        writer.planApplied();
        ++changeCount_;
    } catch (const Error& e) {
        fail(e);
    } catch (const std::exception&) {
        failAt(row, Error(kUnhandled));
    }
    // Outside the `try`, so a failed commit is not reported as a fault of this table or row.
    context_.pager.commitIfDueAfterChange();
}

// Verifies the change before planning it. The stored row is read only if the table has rules or
// other tables are concerned, so a plain update skips that work.
void TableImpl::updateRow(RowId row, std::span<const ColumnChange> changes) {
    stageChange(row, [&](Writer& writer) {
        calculated_->verify(changes);
        CrossTableRules* crossTable = context_.crossTableRules;
        const bool related = crossTable != nullptr && crossTable->concerns(*this, changes);
        if (!rules_->empty() || related) {
            const std::vector<Value> before = readRow(row);
            std::vector<Value> record = before;
            for (const ColumnChange& change : changes) {
                // Rules see the full record after the change: {1, "a", NULL} with column 1 set to
                // "b" is checked as {1, "b", NULL}. A position outside the row is left out here to
                // keep the subscript in range, while `changes` goes on to the planner as given.
                if (change.column >= 0 && static_cast<std::size_t>(change.column) < record.size()) {
                    record[static_cast<std::size_t>(change.column)] = change.value;
                }
            }
            rules_->verify(record, changes);
            if (related) crossTable->verifyUpdate(*this, before, record);
        }
        // The planner receives keyValues to work out the index keys of stored rows.
        return writer.planUpdate(row, changes, [&](Bytes stored) { return keyValues(stored); });
    });
}

// Refuses or verifies before anything is planned. The row's values are read only when another
// table's rules concern deletions here, and they must be read while the row still exists.
void TableImpl::deleteRow(RowId row) {
    stageChange(row, [&](Writer& writer) {
        // Its values in the hidden table would stay behind, named by no row.
        for (const Column& column : columns_) {
            if (column.type != ColumnType::Complex) continue;
            throw Error("column " + column.name +
                        " keeps its values in a hidden table, so rows of this table are not "
                        "deleted");
        }
        CrossTableRules* crossTable = context_.crossTableRules;
        if (crossTable != nullptr && crossTable->concernsDeletes(*this)) {
            crossTable->verifyDelete(*this, readRow(row));
        }
        return writer.planDelete(row, [&](Bytes stored) { return keyValues(stored); });
    });
}

}  // namespace jet
