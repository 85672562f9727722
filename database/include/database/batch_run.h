#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "database/ports.h"
#include "database/query.h"
#include "database/table_selection.h"

namespace database {

// Turns the source column's text into the code-page-936 text written to the destination.
using CodeFunction = std::function<std::string(std::u16string_view source)>;

// How a press of the start button ended.
enum class RunOutcome { NoTable, Completed, RecordFailed };

// "开始执行": fills the destination column with the initials of the source column
// for every record from the current one to the last, each saved on its own, the gauge
// following. Ends with "完成首拼码自动生成！" and the About window, or at the first failing
// record with its position and the three hints; records saved before stay saved.
class BatchRun {
  public:
    BatchRun(const TableSelection& selection, Query& query, Connection& connection,
             RunSettings& settings, MessageBox& messages, Gauge& gauge, Panes& panes,
             AboutWindow& about);

    // Failures outside the records (panes, count, gauge maximum) are thrown to the caller.
    RunOutcome fillFromCurrentRecord();
    // Another code than GetInitials over the source's code-page-936 bytes, the default; an
    // empty function brings the default back.
    void setCodeFunction(CodeFunction code) { code_ = std::move(code); }
    // Why the last failed record failed, empty when none did: for a log or a terminal.
    const std::string& lastFailure() const { return lastFailure_; }

  private:
    const TableSelection& selection_;
    Query& query_;
    Connection& connection_;
    RunSettings& settings_;
    MessageBox& messages_;
    Gauge& gauge_;
    Panes& panes_;
    AboutWindow& about_;
    std::string lastFailure_;
    CodeFunction code_;
};

}  // namespace database
