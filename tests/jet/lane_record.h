#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "jet/database.h"

namespace jet::test {

// What a scan in lanes handed over: the rows of its batches as they were done, each lane's
// calls checked to come from one thread. Nothing here is locked: the scan promises that a
// lane's calls come from its one thread and that batches are done one at a time, which the
// thread sanitizer holds it to.
struct LaneRecord {
    explicit LaneRecord(std::size_t lanes)
        : pending(std::max<std::size_t>(lanes, 1)), threads(pending.size()) {}

    LaneVisitor visitor() {
        return {.row =
                    [this](std::size_t lane, std::vector<Value>& values) {
                        onThreadOf(lane);
                        const auto* first =
                            values.empty() ? nullptr : std::get_if<std::int32_t>(&values[0]);
                        if (failAtFirst && first && *first == *failAtFirst) {
                            throw Error("the visitor's row");
                        }
                        pending.at(lane).push_back(values);
                    },
                .batchDone =
                    [this](std::size_t lane) {
                        onThreadOf(lane);
                        if (failAtBatch && ++batchesDone == failAtBatch) {
                            throw Error("the visitor's batch");
                        }
                        for (auto& row : pending.at(lane)) done.push_back(std::move(row));
                        pending.at(lane).clear();
                    }};
    }

    void onThreadOf(std::size_t lane) {
        if (threads.at(lane) == std::thread::id()) threads.at(lane) = std::this_thread::get_id();
        EXPECT_EQ(threads.at(lane), std::this_thread::get_id()) << "lane " << lane;
    }

    std::vector<std::vector<Value>> done;
    std::vector<std::vector<std::vector<Value>>> pending;  // by lane, the batch not yet done
    std::vector<std::thread::id> threads;                  // by lane, from its first call
    // Failing at the row whose first value is this number, or at the nth batch done.
    std::optional<std::int32_t> failAtFirst;
    std::size_t failAtBatch = 0;
    std::size_t batchesDone = 0;
};

}  // namespace jet::test
