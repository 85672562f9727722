// libFuzzer target of the write path: opens the input for writing and does to every table what
// a fill does (fill_run.h), then commits. A refusal is a jet::Error naming the file. From a file
// that check finds sound, whatever was written before a refusal must leave a sound file whose
// written values read back as written. A file check finds faulty may be refused or written, as
// the engine does not yet refuse every write into a damaged table; with SHOUPIN_FUZZ_STRICT
// set, the fill must add no fault to it either. Crashes, hangs, sanitizer reports, any other
// exception and a broken result are findings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "fill_run.h"
#include "scratch_file.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fill fuzzer finding: %s\n", what.c_str());
    std::abort();
}

// With SHOUPIN_FUZZ_RESULTS naming a folder, each filled file is kept there, named by a hash of
// its input, for the independent readers to cross-check (see the README).
void keepResult(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const char* folder = std::getenv("SHOUPIN_FUZZ_RESULTS");
    if (folder == nullptr) return;
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3;
    char name[32];
    std::snprintf(name, sizeof name, "filled-%016llx.mdb", static_cast<unsigned long long>(hash));
    std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::writeScratchFile(data, size);
    const std::optional<fuzz::Faults> before = fuzz::faultsOf(path);
    const fuzz::FillOutcome outcome = fuzz::fillTextColumns(path);
    if (outcome.refusal && outcome.refusal->find(path) == std::string::npos)
        finding("a refusal does not name the file: " + *outcome.refusal);
    if (!before || (!before->empty() && std::getenv("SHOUPIN_FUZZ_STRICT") == nullptr)) return 0;
    const std::optional<fuzz::Faults> after = fuzz::faultsOf(path);
    if (!after) finding("the filled file no longer opens or checks");
    for (const std::string& fault : *after) {
        if (!before->contains(fault)) finding("the fill left a fault: " + fault);
    }
    if (outcome.written && before->empty()) {
        try {
            for (const std::string& difference : fuzz::valuesNotReadBack(path, *outcome.written))
                finding(difference);
        } catch (const jet::Error& error) {
            finding(std::string("the filled file does not read back: ") + error.what());
        }
    }
    if (outcome.written && !outcome.written->empty()) keepResult(path, data, size);
    return 0;
}
