#pragma once

#include <QDialog>

#include "RunRecords.h"
#include "database/batch_run.h"

namespace ui {

// What a run would do, from a dry run: the records whose code would change (record, source,
// old code, new code), the records it would skip with their reasons, and the counts.
class PreviewDialog : public QDialog {
    Q_OBJECT
  public:
    PreviewDialog(QWidget* parent, const RunRecords& records, const database::RunCounts& counts);
};

}  // namespace ui
