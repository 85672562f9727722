#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/ports.h"
#include "database/record_cursor.h"
#include "database/table_selection.h"

namespace database {

// Turns the source column's text into the code-page-936 text written to the destination.
using CodeFunction = std::function<std::string(std::u16string_view source)>;

// How a press of the start button ended.
enum class RunOutcome { NoTable, Completed, RecordFailed, Stopped, BackupFailed, Locked };

// The records a run saved: `count` records from position `first` on.
struct SavedRecords {
    int first = 0;
    int count = 0;
};

// Ways of running besides the designed one, for the command line. All off: the designed run.
struct RunOptions {
    bool dryRun = false;     // read and convert every record, write nothing
    bool onlyEmpty = false;  // leave records whose destination holds a text
    // Report a failing record and go on with the next one. A record that cannot be read or
    // edited still ends the run: the records after it would fail alike.
    bool keepGoing = false;
};

// Of the records that reached the file.
struct RunCounts {
    int filled = 0;     // the destination took a code it did not hold (or would, in a dry run)
    int unchanged = 0;  // it already held the code, or --only-empty left it
    int skipped = 0;    // the record failed and the run went on
};

// Hears of each record: texts are code page 936, `old` is nothing for NULL, `record` the
// record's position in the query.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void changed(int record, const std::string& source,
                         const std::optional<std::string>& old, const std::string& code) = 0;
    virtual void skipped(int record, const std::string& reason) = 0;
};

// "开始执行": fills the destination column with the initials of the source column
// for every record from the current one to the last, each saved on its own, the gauge
// following. Ends with "完成首拼码自动生成！" and the About window, or at the first failing
// record with its position and the three hints; records saved before stay saved.
//
// Posts are committed in groups, so the gauge counts only records that reached the file, and
// a failed commit ends the run at the first record it lost: that one is named, the records
// before it are in the file, none after it.
class BatchRun {
  public:
    BatchRun(const TableSelection& selection, RecordCursor& query, DataConnection& connection,
             RunSettings& settings, MessageBox& messages, Gauge& gauge, Panes& panes,
             AboutWindow& about);

    // Applies to the following runs. A dry run shows no completion message, and a run that
    // skipped records neither; the failed-record message still ends a run that does not keep
    // going, and any run on a table without records.
    void setOptions(const RunOptions& options, RunObserver* observer);

    // Failures outside the records (panes, count, gauge maximum) are thrown to the caller.
    RunOutcome fillFromCurrentRecord();
    const RunCounts& counts() const { return counts_; }
    // Another code than GetInitials over the source's code-page-936 bytes, the default; an
    // empty function brings the default back.
    void setCodeFunction(CodeFunction code) { code_ = std::move(code); }
    // Why the last failed record failed, empty when none did: for a log or a terminal.
    const std::string& lastFailure() const { return lastFailure_; }
    // What the last run saved: all of it is in the file.
    SavedRecords lastSaved() const { return lastSaved_; }
    // Asked before each record; when it says stop, the run commits what it posted and ends
    // with RunOutcome::Stopped, no message shown. Null: never.
    void setStopRequest(StopRequest* stop) { stop_ = stop; }

  private:
    struct Progress;
    RunOutcome fail(const Progress& progress, int iteration, const std::string& reason);
    std::uint64_t savedPosts(const Progress& progress) const;
    int savedIterations(const Progress& progress, int done) const;
    int showSaved(const Progress& progress, int done);
    enum class RecordChange { LeftAlone, Unchanged, Filled };
    RecordChange fillCurrentRecord();

    const TableSelection& selection_;
    RecordCursor& query_;
    DataConnection& connection_;
    RunSettings& settings_;
    MessageBox& messages_;
    Gauge& gauge_;
    Panes& panes_;
    AboutWindow& about_;
    std::string lastFailure_;
    SavedRecords lastSaved_;
    StopRequest* stop_ = nullptr;
    RunOptions options_;
    RunObserver* observer_ = nullptr;
    RunCounts counts_;
    // Iterations not yet known to be in the file and the count each adds once it is: a failed
    // commit loses them.
    std::deque<std::pair<int, int RunCounts::*>> unsavedCounts_;
    // The iteration of each post not yet known to be in the file, in order; the run's first
    // `postsSaved_` posts, before them, are. Only what awaits a commit is kept.
    std::deque<int> unsavedPosts_;
    std::uint64_t postsSaved_ = 0;
    CodeFunction code_;
};

}  // namespace database
