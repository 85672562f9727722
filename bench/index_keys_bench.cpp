// Index keys of the codes a fill writes (ASCII letters, digits and a few signs) in a text
// column under General, General Legacy and Chinese PRC, as the writer encodes them for every
// row it changes and check for every row it reads.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "format/layout.h"
#include "index/index_keys.h"

namespace {

const std::u16string kCodes[] = {u"AMXLJN0.25g", u"WSSC100mg", u"RMB100Y", u"SL88HBZ", u"YX", u"",
                                 u"H",           u"SDH",       u"QMZ(B)",  u"XYT"};

void keysUnder(benchmark::State& state, jet::SortOrder order) {
    jet::FormatLayout layout = jet::kJet4Layout;
    layout.format = jet::Format::Ace;
    jet::TableDefinition table;
    jet::ColumnDefinition column;
    column.column.name = "vek";
    column.column.type = jet::ColumnType::Text;
    column.column.number = 2;
    column.sortOrder = order;
    table.columns = {jet::ColumnDefinition{}, jet::ColumnDefinition{}, column};
    table.columns[0].column.number = 0;
    table.columns[1].column.number = 1;
    jet::RealIndexDefinition index;
    index.columns = {{2, true}};
    std::vector<jet::Value> row(3);
    std::size_t i = 0;
    for (auto _ : state) {
        row[2] = kCodes[i++ % std::size(kCodes)];
        benchmark::DoNotOptimize(jet::encodeIndexKey(layout, table, index, row, "vek"));
    }
}

void General(benchmark::State& state) {
    keysUnder(state, {1033, 1});
}
void GeneralLegacy(benchmark::State& state) {
    keysUnder(state, {1033, 0});
}
void ChinesePrc(benchmark::State& state) {
    keysUnder(state, {2052, 0});
}

}  // namespace

BENCHMARK(General);
BENCHMARK(GeneralLegacy);
BENCHMARK(ChinesePrc);
BENCHMARK_MAIN();
