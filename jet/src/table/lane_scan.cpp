// Table::scanInLanes: rows read on the calling thread, the only one that touches the pager, and
// decoded on threads of their own.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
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

// Some data pages of a table, and what ended their reading. The batch holds the pages, and
// those that the data of their moved rows lie in; only the reading thread takes or lets go of
// a page, the lanes only read the bytes, so that the pager's count of who holds an image is
// touched by one thread alone.
struct StoredRows {
    struct Page {
        PageRef image;
        std::uint32_t number;
    };
    std::vector<Page> pages;
    std::vector<Bytes> moved;   // the data of the pages' moved rows, in slot order
    std::vector<PageRef> held;  // what they lie in
    // Reading failed at slot `failedSlot` of pages[failedPage], or after the last page.
    std::exception_ptr failure;
    std::size_t failedPage = 0;
    int failedSlot = 0;

    void clear() {
        pages.clear();
        moved.clear();
        held.clear();
        failure = nullptr;
    }
};

// The batches between the reading thread and the lanes. Batch n (counted from 0) lies in slot
// n % slots and goes to the first lane free, so that a lane held up holds up no batch but its
// own; it is filled again once done, batches being done in order, so at most `slots` are read
// ahead of the last one done.
class LaneSchedule {
  public:
    explicit LaneSchedule(std::size_t lanes)
        : slots_(2 * lanes),
          holders_(slots_.size()),
          laneWakes_(new std::condition_variable[lanes]),
          lanes_(lanes) {}

    // Reading: the batch to fill next, empty; null once the scan stopped.
    StoredRows* nextToFill() {
        std::unique_lock lock(mutex_);
        readerWake_.wait(lock, [this] { return filled_ < done_ + slots_.size() || stopped_; });
        if (stopped_) return nullptr;
        StoredRows& batch = slots_[filled_ % slots_.size()];
        batch.clear();
        return &batch;
    }
    void handOver() {
        const std::lock_guard lock(mutex_);
        ++filled_;
        batchWake_.notify_one();
    }
    // No batch follows those handed over.
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        wakeAll();
    }

    // A lane: the next batch handed over and not yet taken, and its number; null when none
    // will be, or the scan stopped.
    const StoredRows* take(std::size_t lane, std::size_t& n) {
        std::unique_lock lock(mutex_);
        batchWake_.wait(lock, [this] { return taken_ < filled_ || finished_ || stopped_; });
        if (stopped_ || taken_ == filled_) return nullptr;
        n = taken_++;
        holders_[n % slots_.size()] = lane;
        return &slots_[n % slots_.size()];
    }
    // Waits until every batch before n is done; false when the scan stopped.
    bool awaitTurn(std::size_t lane, std::size_t n) {
        std::unique_lock lock(mutex_);
        laneWakes_[lane].wait(lock, [&] { return done_ == n || stopped_; });
        return !stopped_;
    }
    // The batch whose turn it is is done; a failure stops the scan.
    void done(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        ++done_;
        if (failure) {
            failure_ = failure;
            stopped_ = true;
            wakeAll();
            return;
        }
        // Its slot is free, and the turn passes to the holder of the next batch.
        readerWake_.notify_one();
        if (done_ < taken_) laneWakes_[holders_[done_ % slots_.size()]].notify_one();
    }
    // Once every lane has ended.
    std::exception_ptr failure() const { return failure_; }

  private:
    void wakeAll() {
        readerWake_.notify_one();
        batchWake_.notify_all();
        for (std::size_t lane = 0; lane < lanes_; ++lane) laneWakes_[lane].notify_one();
    }

    std::vector<StoredRows> slots_;
    std::vector<std::size_t> holders_;  // by slot: the lane that took its batch
    std::mutex mutex_;
    // The reader, a lane waiting for a batch, and each lane waiting for its turn wait apart,
    // woken only by what they wait for.
    std::condition_variable readerWake_;
    std::condition_variable batchWake_;
    std::unique_ptr<std::condition_variable[]> laneWakes_;
    std::size_t lanes_;
    std::size_t filled_ = 0;  // batches handed over
    std::size_t taken_ = 0;   // batches taken by a lane
    std::size_t done_ = 0;    // batches done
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
    const auto endLanes = [&] {
        schedule.finish();
        for (std::thread& thread : threads) thread.join();
    };
    try {
        readBatches(schedule, pagesABatch);
    } catch (...) {
        endLanes();
        throw;
    }
    endLanes();
    if (const std::exception_ptr failure = schedule.failure()) std::rethrow_exception(failure);
}

// Reads the data pages as scan() does, the data of moved rows located; a failure handed over
// at the row it stopped at.
void TableImpl::readBatches(LaneSchedule& schedule, std::size_t pagesABatch) {
    StoredRows* batch = schedule.nextToFill();
    if (batch == nullptr) return;
    RowId row{0, 0};
    bool amongSlots = false;  // of the page read last, rather than past them
    try {
        const Pager::ReadScope reading(context_.pager);
        requireFound();
        forEachDataPage(context_, definition_, [&](const DataPage& data) {
            row = {data.number(), 0};
            batch->pages.push_back({data.image(), data.number()});
            amongSlots = true;
            for (int slot = 0; slot < data.slotCount(); ++slot) {
                row.slot = static_cast<std::uint8_t>(slot);
                const std::uint16_t entry = data.slotEntry(slot);
                if ((entry & kRowDeleted) || !(entry & kRowMoved)) continue;
                RowBytes moved = locateRow(context_.pager, context_.layout, definition_.page, row);
                batch->moved.push_back(moved.bytes);
                batch->held.push_back(std::move(moved.page));
            }
            amongSlots = false;
            if (batch->pages.size() == pagesABatch) {
                schedule.handOver();
                batch = schedule.nextToFill();
                if (batch == nullptr) throw ScanStopped{};
            }
        });
        batch->failedPage = batch->pages.size();
    } catch (const ScanStopped&) {
        return;
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        const Error failure = error ? *error : Error(kUnhandled);
        batch->failure = caught([&] { row.page == 0 ? fail(failure) : failAt(row, failure); });
        batch->failedPage = amongSlots ? batch->pages.size() - 1 : batch->pages.size();
        batch->failedSlot = row.slot;
    }
    schedule.handOver();
}

// Lane `lane`'s batches: the rows of each page decoded and visited, then the batch done in its
// turn.
void TableImpl::decodeLane(LaneSchedule& schedule, const LaneVisitor& visit,
                           std::size_t lane) const {
    RowLayout layout;
    std::vector<Value> values;
    for (;;) {
        std::size_t n = 0;
        const StoredRows* batch = schedule.take(lane, n);
        if (batch == nullptr) return;
        std::exception_ptr failure;
        std::size_t moved = 0;
        // The reading thread made the same views of these pages, so they cannot fail; should
        // they, the failure ends the scan as any other.
        const std::exception_ptr unexpected = caught([&] {
            for (std::size_t page = 0; page < batch->pages.size() && !failure; ++page) {
                const DataPageView data(context_.layout, *batch->pages[page].image,
                                        batch->pages[page].number);
                const int slots = batch->failure && page == batch->failedPage ? batch->failedSlot
                                                                              : data.slotCount();
                for (int slot = 0; slot < slots; ++slot) {
                    const RowId row{data.number(), static_cast<std::uint8_t>(slot)};
                    const std::uint16_t entry = data.slotEntry(slot);
                    if (entry & kRowDeleted) continue;
                    try {
                        const Bytes bytes =
                            entry & kRowMoved ? batch->moved.at(moved++) : data.row(slot);
                        parseRowInto(context_.layout, bytes, hasVariablePart(definition_), layout);
                        context_.values.decodeRowInto(layout, definition_.columns, values);
                    } catch (const Error& e) {
                        failure = caught([&] { failAt(row, e); });
                        break;
                    } catch (const std::exception&) {
                        failure = caught([&] { failAt(row, Error(kUnhandled)); });
                        break;
                    }
                    failure = caught([&] { visit.row(lane, values); });
                    if (failure) break;
                }
            }
        });
        if (!failure) failure = unexpected;
        if (!failure) failure = batch->failure;
        if (!schedule.awaitTurn(lane, n)) return;
        const std::exception_ptr batchDoneFailed = caught([&] { visit.batchDone(lane); });
        schedule.done(failure ? failure : batchDoneFailed);
    }
}

}  // namespace jet
