// Table::scanInLanes: rows read on the calling thread, the only one that touches the pager, and
// decoded on threads of their own.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "page/data_page.h"
#include "table/table_impl.h"

namespace jet {
namespace {

constexpr const char* kUnhandled = "the data here cannot be handled (the file may be damaged)";

// The bytes of values a batch of the scan on one thread holds, about: what is made of them is
// held until the batch is done.
constexpr std::size_t kValueBytesABatch = 64 << 10;
// Pages a batch of a scan in lanes reads: enough that handing it over costs little beside
// decoding it.
constexpr std::size_t kPagesABatch = 16;

struct ScanStopped {};

template <typename Failing>
std::exception_ptr caught(const Failing& failing) {
    try {
        failing();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// About the bytes `values` hold: those of texts and binary data, a few for the others.
std::size_t valueBytes(const std::vector<Value>& values) {
    std::size_t bytes = 0;
    for (const Value& value : values) {
        if (const auto* text = std::get_if<std::u16string>(&value)) {
            bytes += 2 * text->size();
        } else if (const auto* binary = std::get_if<Binary>(&value)) {
            bytes += binary->size();
        }
        bytes += sizeof(Value);
    }
    return bytes;
}

}  // namespace

// Some rows of a table as stored, and what ended their reading. The rows' bytes lie in the
// pages read, which the batch holds; only the reading thread takes or lets go of a page, the
// lanes only read the bytes, so that the pager's count of who holds an image is touched by
// one thread alone.
struct StoredRows {
    struct Row {
        RowId id;
        Bytes bytes;
    };
    std::vector<PageRef> pages;
    std::vector<Row> rows;
    std::exception_ptr failure;  // reading failed after these rows

    void clear() {
        pages.clear();
        rows.clear();
        failure = nullptr;
    }
};

// The batches between the reading thread and the lanes. Batch n (counted from 0) goes to lane
// n % lanes and lies in slot n % slots; it is filled again once done, batches being done in
// order, so at most `slots` are read ahead of the last one done.
class LaneSchedule {
  public:
    explicit LaneSchedule(std::size_t lanes) : lanes_(lanes), slots_(2 * lanes) {}

    std::size_t lanes() const { return lanes_; }

    // Reading: the batch to fill next, empty; null once the scan stopped.
    StoredRows* nextToFill() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return filled_ < done_ + slots_.size() || stopped_; });
        if (stopped_) return nullptr;
        StoredRows& batch = slots_[filled_ % slots_.size()];
        batch.clear();
        return &batch;
    }
    void handOver() {
        const std::lock_guard lock(mutex_);
        ++filled_;
        wake_.notify_all();
    }
    // No batch follows those handed over.
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        wake_.notify_all();
    }

    // A lane: batch n once handed over; null when none will be, or the scan stopped.
    const StoredRows* batch(std::size_t n) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return n < filled_ || finished_ || stopped_; });
        if (stopped_ || n >= filled_) return nullptr;
        return &slots_[n % slots_.size()];
    }
    // Waits until every batch before n is done; false when the scan stopped.
    bool awaitTurn(std::size_t n) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_ == n || stopped_; });
        return !stopped_;
    }
    // Batch n is done, in its turn; a failure stops the scan.
    void done(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        ++done_;
        if (failure) {
            failure_ = failure;
            stopped_ = true;
        }
        wake_.notify_all();
    }
    // Once every lane has ended.
    std::exception_ptr failure() const { return failure_; }

  private:
    std::size_t lanes_;
    std::vector<StoredRows> slots_;
    std::mutex mutex_;
    std::condition_variable wake_;  // at every change of what follows
    std::size_t filled_ = 0;        // batches handed over
    std::size_t done_ = 0;          // batches done
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;  // the first in storage order, since batches are done in order
};

void Table::scanInLanes(std::size_t, const LaneVisitor& visit) {
    std::size_t bytes = 0;
    bool batchDoneFailed = false;
    const auto batchDone = [&] {
        batchDoneFailed = true;
        visit.batchDone(0);
        batchDoneFailed = false;
        bytes = 0;
    };
    try {
        scan([&](RowId, std::vector<Value>& values) {
            bytes += valueBytes(values);
            visit.row(0, values);
            if (bytes >= kValueBytesABatch) batchDone();
        });
    } catch (...) {
        // The failure that ended the scan is the one to report, not one of handing over the
        // rows before it.
        if (!batchDoneFailed) caught(batchDone);
        throw;
    }
    batchDone();
}

// Decoding reads nothing but the row where no value lies on other pages and text needs no
// code page converter (which keeps state between calls).
bool TableImpl::decodesFromRowAlone() const {
    if (context_.layout.format == Format::Jet3) return false;
    return std::none_of(definition_.columns.begin(), definition_.columns.end(),
                        [](const ColumnDefinition& c) {
                            return c.calculated || c.column.type == ColumnType::Memo ||
                                   c.column.type == ColumnType::Ole;
                        });
}

void TableImpl::scanInLanes(std::size_t lanes, const LaneVisitor& visit) {
    scanInLanes(lanes, kPagesABatch, visit);
}

void TableImpl::scanInLanes(std::size_t lanes, std::size_t pagesABatch, const LaneVisitor& visit) {
    if (lanes == 0 || !decodesFromRowAlone()) {
        Table::scanInLanes(lanes, visit);
        return;
    }
    LaneSchedule schedule(lanes);
    std::vector<std::thread> threads;
    try {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            threads.emplace_back(
                [this, &schedule, &visit, lane] { decodeLane(schedule, visit, lane); });
        }
    } catch (const std::system_error&) {
        // No threads to be had: no batch was handed over, so the scan starts again on this one.
        schedule.finish();
        for (std::thread& thread : threads) thread.join();
        Table::scanInLanes(lanes, visit);
        return;
    }
    readBatches(schedule, pagesABatch);
    schedule.finish();
    for (std::thread& thread : threads) thread.join();
    if (const std::exception_ptr failure = schedule.failure()) std::rethrow_exception(failure);
}

// Reads as scan() does, each row put in a batch, a failure handed over after the rows before it.
void TableImpl::readBatches(LaneSchedule& schedule, std::size_t pagesABatch) {
    StoredRows* batch = schedule.nextToFill();
    if (batch == nullptr) return;
    RowId row{0, 0};
    std::size_t pages = 0;
    try {
        const Pager::ReadScope reading(context_.pager);
        requireFound();
        forEachDataPage(context_, definition_, [&](const DataPage& data) {
            row = {data.number(), 0};
            batch->pages.push_back(data.image());
            for (int slot = 0; slot < data.slotCount(); ++slot) {
                row.slot = static_cast<std::uint8_t>(slot);
                const std::uint16_t entry = data.slotEntry(slot);
                if (entry & kRowDeleted) continue;
                if (entry & kRowMoved) {
                    RowBytes moved =
                        locateRow(context_.pager, context_.layout, definition_.page, row);
                    batch->rows.push_back({row, moved.bytes});
                    batch->pages.push_back(std::move(moved.page));
                } else {
                    batch->rows.push_back({row, data.row(slot)});
                }
            }
            if (++pages == pagesABatch) {
                schedule.handOver();
                pages = 0;
                batch = schedule.nextToFill();
                if (batch == nullptr) throw ScanStopped{};
            }
        });
    } catch (const ScanStopped&) {
        return;
    } catch (const Error& e) {
        batch->failure = caught([&] { row.page == 0 ? fail(e) : failAt(row, e); });
    } catch (const std::exception&) {
        batch->failure = caught([&] {
            const Error unhandled(kUnhandled);
            row.page == 0 ? fail(unhandled) : failAt(row, unhandled);
        });
    }
    schedule.handOver();
}

// Lane `lane`'s batches: each row decoded and visited, then the batch done in its turn.
void TableImpl::decodeLane(LaneSchedule& schedule, const LaneVisitor& visit,
                           std::size_t lane) const {
    RowLayout layout;
    std::vector<Value> values;
    for (std::size_t n = lane;; n += schedule.lanes()) {
        const StoredRows* batch = schedule.batch(n);
        if (batch == nullptr) return;
        std::exception_ptr failure;
        for (const StoredRows::Row& row : batch->rows) {
            try {
                parseRowInto(context_.layout, row.bytes, hasVariablePart(definition_), layout);
                context_.values.decodeRowInto(layout, definition_.columns, values);
            } catch (const Error& e) {
                failure = caught([&] { failAt(row.id, e); });
                break;
            } catch (const std::exception&) {
                failure = caught([&] { failAt(row.id, Error(kUnhandled)); });
                break;
            }
            failure = caught([&] { visit.row(lane, values); });
            if (failure) break;
        }
        if (!failure) failure = batch->failure;
        if (!schedule.awaitTurn(n)) return;
        const std::exception_ptr batchDoneFailed = caught([&] { visit.batchDone(lane); });
        schedule.done(failure ? failure : batchDoneFailed);
    }
}

}  // namespace jet
