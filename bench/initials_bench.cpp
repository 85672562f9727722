// GetInitials against the plain 26-row scan on a mixed corpus of drug names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding/initials.h"

namespace {

using encoding::InitialRanges;

// The conversion with every pair tried against the rows in order.
std::string rowScanInitials(std::string_view text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[i]);
        // The 0 for a missing second byte sends a high byte at the very end down the single-byte
        // path instead of reading past the text.
        const auto b2 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Only one byte is consumed here, even if it is the first of a pair: 0x82 0x4A comes out
        // unchanged in two steps.
        if (b1 < 0xA0 || b2 < 0xA0) {
            result += static_cast<char>(b1);
            ++i;
            continue;
        }
        // For 0xB0 0xA2 this is 16 * 100 + 2 = 1602.
        const int code = (b1 - 0xA0) * 100 + (b2 - 0xA0);
        // A pair that no row covers adds nothing to the result, yet both its bytes are skipped.
        for (std::size_t row = 0; row < InitialRanges.size(); ++row) {
            if (InitialRanges[row].Low <= code && code <= InitialRanges[row].High) {
                // The row's index is the letter, 0 for A and 2 for C, so this relies on the table
                // being in alphabetical order.
                result += static_cast<char>('A' + row);
                break;
            }
        }
        i += 2;
    }
    return result;
}

// Code-page-936 drug names: level-1 names with ASCII doses, level-2 characters (头孢, 噻),
// GBK-only characters (膠囊, 醫院) and plain ASCII names.
std::vector<std::string> corpus() {
    // The literals are split where a hex digit follows an escape: an escape takes as many hex
    // digits as it can, so \xD2 directly before 0.25g would be read as \xD20.
    const std::vector<std::string> names = {
        "\xB0\xA2\xC4\xAA\xCE\xF7\xC1\xD6\xBD\xBA\xC4\xD2"
        "0.25g",  // 阿莫西林胶囊0.25g
        "\xCE\xAC\xC9\xFA\xCB\xD8"
        "C\xA3\xA8"
        "100mg\xA3\xA9",  // 维生素C（100mg）
        "\xCD\xB7\xE6\xDF\xB0\xB1\xB1\xBD\xC6\xAC"
        "0.125g",  // 头孢氨苄片0.125g
        "\xC7\xE2\xC2\xC8\xE0\xE7\xE0\xBA\xC6\xAC"
        "25mg",                                                      // 氢氯噻嗪片25mg
        "\x82\x4A\xC9\xE7\xB8\xD0\xC3\xB0\xC4\x7A\xC4\xD2",          // 傷風感冒膠囊
        "\x98\xB7\xC9\xBD\xCA\xD0\xC8\xCB\xC3\xF1\xE1\x74\xD4\xBA",  // 樂山市人民醫院
        "Aspirin 100mg",
        "\xB0\xE5\xC0\xB6\xB8\xF9\xBF\xC5\xC1\xA3",  // 板蓝根颗粒
        "\xB8\xB4\xB7\xBD\xB8\xCA\xB2\xDD\xC6\xAC",  // 复方甘草片
        "\xD7\xA2\xC9\xE4\xD3\xC3\xC7\xE0\xC3\xB9\xCB\xD8\xC4\xC6"
        "80"
        "\xCD\xF2\xB5\xA5\xCE\xBB",
    };
    std::vector<std::string> texts;
    // Ten names a thousand times over make 10,000 texts a pass.
    for (int copy = 0; copy < 1000; ++copy) texts.insert(texts.end(), names.begin(), names.end());
    return texts;
}

// Convert is a template argument, so both conversions go through the same loop. The corpus and its
// byte total are made before that loop and are not timed.
template <std::string (*Convert)(std::string_view)>
void run(benchmark::State& state) {
    const std::vector<std::string> texts = corpus();
    std::size_t bytes = 0;
    for (const std::string& text : texts) bytes += text.size();
    for (auto _ : state) {
        for (const std::string& text : texts) benchmark::DoNotOptimize(Convert(text));
    }
    // Counts the bytes read, not those produced, so the rates of the two conversions compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["texts/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate);
}

void BM_GetInitials(benchmark::State& state) {
    run<encoding::GetInitials>(state);
}
void BM_RowScan(benchmark::State& state) {
    run<rowScanInitials>(state);
}

}  // namespace

BENCHMARK(BM_GetInitials);
BENCHMARK(BM_RowScan);
BENCHMARK_MAIN();
