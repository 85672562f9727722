#include "database/batch_run.h"

#include <exception>

#include "database/messages.h"
#include "encoding/initials.h"

namespace database {

BatchRun::BatchRun(const TableSelection& selection, Query& query, Connection& connection,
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

void BatchRun::setOptions(const RunOptions& options, RunObserver* observer) {
    options_ = options;
    observer_ = observer;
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
    counts_ = {};
    for (int i = 1; i <= count; ++i) {
        try {
            fillCurrentRecord();
            gauge_.setProgress(i);
            query_.next();
        } catch (const std::exception& error) {
            lastFailure_ = error.what();
            const int position = query_.recNo();
            if (options_.keepGoing && position > 0) {
                query_.cancel();
                ++counts_.skipped;
                if (observer_) observer_->skipped(position, lastFailure_);
                gauge_.setProgress(i);
                query_.next();
                continue;
            }
            messages_.showMessage(messages::recordFailed(position));
            query_.cancel();
            query_.flush();
            return RunOutcome::RecordFailed;
        }
    }
    query_.flush();
    if (!options_.dryRun && counts_.skipped == 0) {
        messages_.showMessage(messages::kCompleted);
        about_.show();
    }
    return RunOutcome::Completed;
}

void BatchRun::fillCurrentRecord() {
    if (!options_.dryRun) query_.edit();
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
        ++counts_.unchanged;
        return;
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
    if (oldKnown && old == initials) {
        ++counts_.unchanged;
        return;
    }
    ++counts_.filled;
    if (observer_) observer_->changed(query_.recNo(), source, old, initials);
}

}  // namespace database
