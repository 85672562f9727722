#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/fill_run.h"
#include "test_files.h"

namespace jet {
namespace {

// Inputs the fill fuzzer (tests/jet/fuzz) turned up, each of a fault since mended in check or
// in the writer: the fill either is refused with an error naming the file, or writes and leaves
// no fault that check did not find before.
TEST(FillFuzzerInputs, EachIsRefusedClearlyOrFilledWithoutNewFaults) {
    const std::filesystem::path folder = std::filesystem::path(SHOUPIN_TEST_DATA) / "fuzz-fill";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string path =
            test::writeScratch("fill_" + name, test::readBytes(entry.path().string()));
        std::filesystem::remove(path + "-journal");
        const std::optional<fuzz::Faults> before = fuzz::faultsOf(path);
        const fuzz::FillOutcome outcome = fuzz::fillTextColumns(path);
        if (outcome.refusal) {
            EXPECT_NE(outcome.refusal->find(path), std::string::npos) << name;
        }
        ++replayed;
        // A file check gives up on is only filled, to reach its fault.
        if (!before) continue;
        const std::optional<fuzz::Faults> after = fuzz::faultsOf(path);
        ASSERT_TRUE(after) << name << " no longer opens or checks after the fill";
        for (const std::string& fault : *after) {
            EXPECT_TRUE(before->contains(fault)) << name << ": the fill left " << fault;
        }
    }
    EXPECT_GT(replayed, 0) << "no fill fuzzer inputs in " << folder;
}

}  // namespace
}  // namespace jet
