#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "page/data_page.h"
#include "table/calculated_columns.h"
#include "table/cross_table_rules.h"
#include "table/record_rules.h"
#include "table/row_codec.h"
#include "table/table_definition.h"
#include "table/value_decoder.h"
#include "write/writer.h"

namespace jet {

// What every table of one open database shares.
struct DatabaseContext {
    Pager& pager;
    const FormatLayout& layout;
    TextCodec& text;
    ValueDecoder& values;
    CrossTableRules* crossTableRules = nullptr;  // null where tables are only read
};

// Each data page of a table, in the order its owned-pages map lists them.
void forEachDataPage(const DatabaseContext& context, const TableDefinition& definition,
                     const std::function<void(const DataPage&)>& visit);

// The data pages of a table, in the order its owned-pages map lists them.
std::vector<std::uint32_t> dataPagesOf(const DatabaseContext& context,
                                       const TableDefinition& definition);

// The live rows of a table in storage order: moved rows by their home slot, deleted slots and
// the data slots of moved rows skipped.
RowList liveRowsOf(const DatabaseContext& context, const TableDefinition& definition);

class LaneSchedule;

class TableImpl final : public Table {
  public:
    // `properties`: the LvProp blob of its catalog row; `propertiesFault` why it is unreadable.
    TableImpl(const DatabaseContext& context, std::string name, TableDefinition definition,
              Binary properties = {}, std::string propertiesFault = {});

    const std::string& name() const override { return name_; }
    const std::vector<Column>& columns() const override { return columns_; }
    const std::vector<Index>& indexes() const override { return indexes_; }
    std::optional<int> findColumn(std::string_view name) const override;
    std::uint32_t rowCount() const override { return definition_.rowCount; }
    std::vector<RowId> rowIds() override;
    RowList rowList() override;
    std::vector<Value> readRow(RowId row) override;
    // readRow into `values`, their buffers reused.
    void readRowInto(RowId row, std::vector<Value>& values);
    // A row's bytes as stored with only the columns index keys are made of decoded, the others
    // left as they are (NULL in values only this fills): what check compares index entries with.
    void keyValuesInto(Bytes stored, std::vector<Value>& values);
    void scan(const std::function<void(RowId, std::vector<Value>&)>& visit) override;
    void scanInLanes(std::size_t lanes, const LaneVisitor& visit) override;
    // The same, each batch of up to `pagesABatch` data pages.
    void scanInLanes(std::size_t lanes, std::size_t pagesABatch, const LaneVisitor& visit);
    void updateRow(RowId row, std::span<const ColumnChange> changes) override;
    void deleteRow(RowId row) override;

    const TableDefinition& definition() const { return definition_; }
    // Changes posted to this table so far: what was read of it before holds while this stays.
    std::uint64_t changeCount() const { return changeCount_; }

    // After another program changed the file: the definition as it now stands. A table whose
    // columns changed is lost, as is one that is gone.
    void reread(TableDefinition definition, Binary properties, std::string propertiesFault);
    // Every later use is refused with `reason`.
    void lose(std::string reason);

  private:
    [[noreturn]] void fail(const Error& error) const;
    [[noreturn]] void failAt(RowId row, const Error& error) const;
    // A row's bytes as stored, with only the columns of index keys decoded: what the writer
    // finds the row's index entries by.
    std::vector<Value> keyValues(Bytes stored);
    void decodeRow(Bytes bytes, std::vector<Value>& values);
    // Whether decoding a row reads nothing else, so that other threads may do it (lane_scan.cpp).
    bool decodesFromRowAlone() const;
    void readBatches(LaneSchedule& schedule, std::size_t pagesABatch);
    void decodeLane(LaneSchedule& schedule, const LaneVisitor& visit, std::size_t lane) const;
    // The positions of the columns in some index's key, in the table's order.
    const std::vector<std::size_t>& keyColumns();
    Writer& writer();
    void verifyBeforeWriting();
    void readRules();
    void requireFound() const;
    // Stages the pages that `plan` composes for a change of `row`, a failure named by the
    // table and the row; commits when a group is due.
    template <typename Plan>
    void stageChange(RowId row, Plan plan);

    DatabaseContext context_;
    std::string name_;
    TableDefinition definition_;
    std::vector<Column> columns_;
    std::vector<Index> indexes_;
    RowLayout layout_;  // the row being decoded, its buffers reused from row to row
    std::optional<std::vector<std::size_t>> keyColumns_;
    std::unique_ptr<Writer> writer_;
    TableProperties properties_;
    std::string propertiesFault_;
    std::optional<RecordRules> rules_;             // read before the first write
    std::optional<CalculatedColumns> calculated_;  // likewise
    std::string lost_;                             // why the table can no longer be used
    std::uint64_t changeCount_ = 0;
};

}  // namespace jet
