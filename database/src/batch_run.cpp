#include "database/batch_run.h"

#include <algorithm>
#include <exception>

#include "database/messages.h"
#include "encoding/initials.h"

namespace database {

BatchRun::BatchRun(const TableSelection& selection, RecordCursor& query, DataConnection& connection,
                   RunSettings& settings, MessageBox& messages, Gauge& gauge, Panes& panes,
                   AboutWindow& about)
    : selection_(selection),
      query_(query),
      connection_(connection),
      settings_(settings),
      messages_(messages),
      gauge_(gauge),
      panes_(panes),
      about_(about) {}

// Where a run started: its first record and the count of posts before it.
struct BatchRun::Progress {
    int firstRecord = 0;
    std::uint64_t postsBefore = 0;
};

void BatchRun::setOptions(const RunOptions& options, RunObserver* observer) {
    options_ = options;
    observer_ = observer;
}

// How many of the run's posts are in the file: a prefix of them.
std::uint64_t BatchRun::savedPosts(const Progress& progress) const {
    const std::uint64_t saved = query_.savedChanges();
    return std::max(saved <= progress.postsBefore ? 0 : saved - progress.postsBefore, postsSaved_);
}

// Of the first `done` iterations, how many are in the file: an iteration that posted nothing
// (a dry run, a record left or skipped) needs none.
int BatchRun::savedIterations(const Progress& progress, int done) const {
    const std::uint64_t unsaved = savedPosts(progress) - postsSaved_;
    if (unsaved >= unsavedPosts_.size()) return done;
    return std::min(unsavedPosts_[static_cast<std::size_t>(unsaved)] - 1, done);
}

// The gauge and the counts follow what is in the file; returns the iterations saved.
int BatchRun::showSaved(const Progress& progress, int done) {
    const int saved = savedIterations(progress, done);
    for (const std::uint64_t posts = savedPosts(progress);
         postsSaved_ < posts && !unsavedPosts_.empty(); ++postsSaved_) {
        unsavedPosts_.pop_front();
    }
    while (!unsavedCounts_.empty() && unsavedCounts_.front().first <= saved) {
        ++(counts_.*unsavedCounts_.front().second);
        unsavedCounts_.pop_front();
    }
    gauge_.setProgress(saved);
    return saved;
}

RunOutcome BatchRun::fillFromCurrentRecord() {
    panes_.RefreshMainPanes();
    if (!selection_.tableOpened()) {
        messages_.showMessage(messages::kOpenFirst);
        return RunOutcome::NoTable;
    }
    const int count = query_.recordCount() - query_.recNo() + 1;
    gauge_.setMaxValue(count);
    connection_.armBackup();
    lastFailure_.clear();
    if (count > 0 && !connection_.readOnly() && !options_.dryRun) {
        try {
            // The run writes under the write lock, taken before its first record (which is then
            // read as the file holds it), so that another writer is not taken for the record.
            connection_.beginWriting();
        } catch (const std::exception& error) {
            lastFailure_ = error.what();
            messages_.showFailure(messages::kFileLocked, lastFailure_);
            return RunOutcome::Locked;
        }
        try {
            // The backup comes before the first record, so that its failure is not taken for
            // the record's.
            connection_.beforeWrite();
        } catch (const std::exception& error) {
            lastFailure_ = error.what();
            messages_.showFailure(messages::kBackupFailed, lastFailure_);
            return RunOutcome::BackupFailed;
        }
    }
    const Progress progress{query_.recNo(), query_.postedChanges()};
    lastSaved_ = {progress.firstRecord, 0};
    counts_ = {};
    unsavedCounts_.clear();
    unsavedPosts_.clear();
    postsSaved_ = 0;
    int done = 0;
    for (int i = 1; i <= count; ++i) {
        if (stop_ != nullptr && stop_->stopRequested()) break;
        if (!options_.dryRun) {
            try {
                query_.edit();
            } catch (const std::exception& error) {
                // Not the record's values but the database refuses the edit (read-only, the
                // record unreadable): every later record would fail alike, so the run ends here
                // whatever its options.
                return fail(progress, i, error.what());
            }
        }
        try {
            const RecordChange change = fillCurrentRecord();
            if (change != RecordChange::LeftAlone && !options_.dryRun) {
                unsavedPosts_.push_back(i);
                query_.saveIfDue();
            }
            unsavedCounts_.emplace_back(
                i, change == RecordChange::Filled ? &RunCounts::filled : &RunCounts::unchanged);
            showSaved(progress, i);
        } catch (const std::exception& error) {
            const int position = query_.recNo();
            if (!options_.keepGoing || position <= 0) return fail(progress, i, error.what());
            lastFailure_ = error.what();
            try {
                query_.cancel();
            } catch (const std::exception&) {
                // The table cannot be read again (its server is gone): the run ends here.
                return fail(progress, i, error.what());
            }
            unsavedCounts_.emplace_back(i, &RunCounts::skipped);
            if (observer_) observer_->skipped(position, lastFailure_);
            showSaved(progress, i);
        }
        try {
            query_.next();
        } catch (const std::exception& error) {
            // The next record cannot be read (a lost connection, a failing disk): no later
            // record can be either, so the run ends there whatever its options.
            return fail(progress, i + 1, error.what());
        }
        done = i;
    }
    try {
        query_.flush();
    } catch (const std::exception& error) {
        return fail(progress, done + 1, error.what());
    }
    lastSaved_.count = done;
    showSaved(progress, done);
    if (done < count) return RunOutcome::Stopped;
    if (!options_.dryRun && counts_.skipped == 0) {
        messages_.showMessage(messages::kCompleted);
        about_.show();
    }
    return RunOutcome::Completed;
}

// Posted unless left alone, in a run that writes (the record is then in edit state already).
BatchRun::RecordChange BatchRun::fillCurrentRecord() {
    const std::string destination = settings_.destinationColumn();
    // A destination without a text form (binary data) counts as holding something else.
    std::optional<std::string> old;
    bool oldKnown = true;
    try {
        old = query_.fieldTextOrNull(destination);
    } catch (const std::exception&) {
        oldKnown = false;
    }
    if (options_.onlyEmpty && !(oldKnown && (!old || old->empty()))) {
        query_.cancel();
        return RecordChange::LeftAlone;
    }
    const std::string source = query_.fieldText(settings_.sourceColumn());
    const std::string initials = code_ ? code_(query_.fieldUnicodeText(settings_.sourceColumn()))
                                       : encoding::GetInitials(source);
    if (options_.dryRun) {
        query_.checkFieldText(destination, initials);
    } else {
        query_.setFieldText(destination, initials);
        query_.post();
    }
    if (oldKnown && old == initials) return RecordChange::Unchanged;
    if (observer_) observer_->changed(query_.recNo(), source, old, initials);
    return RecordChange::Filled;
}

// Iteration `failed` did not finish (one past the last done: the final commit failed). The message
// names the first record not in the file: this one, or an earlier one whose commit failed.
RunOutcome BatchRun::fail(const Progress& progress, int failed, const std::string& reason) {
    lastFailure_ = reason;
    int position = query_.recNo();
    try {
        // Posts before this record are saved before the message speaks of them.
        query_.flush();
    } catch (const std::exception& error) {
        lastFailure_ = error.what();
    }
    const int saved = showSaved(progress, failed - 1);
    unsavedCounts_.clear();
    lastSaved_.count = saved;
    if (saved < failed - 1) {
        // A commit lost records before this one: the first of them becomes current, where a
        // new press starts again.
        position = progress.firstRecord + saved;
        try {
            query_.cancel();
            query_.moveTo(position);
        } catch (const std::exception&) {
            // The file cannot be read now (a dying disk left a change to roll back): the
            // message names the record all the same.
        }
    }
    messages_.showFailure(messages::recordFailed(position), lastFailure_);
    query_.cancel();
    return RunOutcome::RecordFailed;
}

}  // namespace database
