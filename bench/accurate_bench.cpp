// The accurate mode on drug names against the default rule, and the cost of loading its table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding/accurate_initials.h"
#include "encoding/codepage936.h"
#include "encoding/initials.h"

namespace {

// Drug names as they stand in a pharmacy's list: doses, full-width brackets, traditional and
// level-2 characters, polyphones and plain ASCII.
const std::vector<std::u16string>& drugNames() {
    static const std::vector<std::u16string> names = {
        u"阿莫西林胶囊0.25g",
        u"维生素C（100mg）",
        u"头孢氨苄片0.125g",
        u"氢氯噻嗪片25mg",
        u"傷風感冒膠囊",
        u"樂山市人民醫院",
        u"Aspirin 100mg",
        u"板蓝根颗粒",
        u"复方甘草片",
        u"注射用青霉素钠80万单位",
        u"枸橼酸莫沙必利片5mg",
        u"复方阿胶浆20ml×12支",
        u"重组人干扰素α2b",
        u"盐酸左氧氟沙星片0.5g",
        u"参苓白术散",
        u"硝苯地平控释片30mg",
        u"布洛芬缓释胶囊",
        u"维生素Ｂ１２注射液",
        u"银行",
        u"藿香正气水10ml*10支",
    };
    return names;
}

void reportTexts(benchmark::State& state, std::size_t perIteration) {
    state.counters["texts/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
}

void BM_AccurateDrugNames(benchmark::State& state) {
    const encoding::AccurateInitials initials;
    for (auto _ : state) {
        for (const std::u16string& name : drugNames()) benchmark::DoNotOptimize(initials.of(name));
    }
    reportTexts(state, drugNames().size());
}

void BM_AccurateSurnameMode(benchmark::State& state) {
    const encoding::AccurateInitials initials({.surname = true, .userWords = {}});
    for (auto _ : state) {
        for (const std::u16string& name : drugNames()) benchmark::DoNotOptimize(initials.of(name));
    }
    reportTexts(state, drugNames().size());
}

// The default rule on the same names, as code-page-936 bytes.
void BM_DefaultDrugNames(benchmark::State& state) {
    std::vector<std::string> bytes;
    for (const std::u16string& name : drugNames()) bytes.push_back(encoding::utf16ToCp936(name));
    for (auto _ : state) {
        for (const std::string& name : bytes) benchmark::DoNotOptimize(encoding::GetInitials(name));
    }
    reportTexts(state, bytes.size());
}

// What the first accurate conversion of a process pays: parsing the built-in phrase list (the
// letter table itself is constant data).
void BM_LoadPhraseTable(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            encoding::PhraseList::parse(encoding::builtinPhraseText(), "phrases.txt"));
    }
    state.SetLabel(std::to_string(encoding::builtinPhrases().size()) + " phrases");
}

}  // namespace

BENCHMARK(BM_AccurateDrugNames);
BENCHMARK(BM_AccurateSurnameMode);
BENCHMARK(BM_DefaultDrugNames);
BENCHMARK(BM_LoadPhraseTable)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
