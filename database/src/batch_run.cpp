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
    for (int i = 1; i <= count; ++i) {
        try {
            query_.edit();
            const std::string initials =
                code_ ? code_(query_.fieldUnicodeText(settings_.sourceColumn()))
                      : encoding::GetInitials(query_.fieldText(settings_.sourceColumn()));
            query_.setFieldText(settings_.destinationColumn(), initials);
            query_.post();
            gauge_.setProgress(i);
            query_.next();
        } catch (const std::exception& error) {
            lastFailure_ = error.what();
            const int position = query_.recNo();
            messages_.showMessage(messages::recordFailed(position));
            query_.cancel();
            query_.flush();
            return RunOutcome::RecordFailed;
        }
    }
    query_.flush();
    messages_.showMessage(messages::kCompleted);
    about_.show();
    return RunOutcome::Completed;
}

}  // namespace database
