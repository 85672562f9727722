#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "database/batch_run.h"

namespace ui {

// What one run did record by record, as the preview and the summary of skipped records show it.
class RunRecords : public database::RunObserver {
  public:
    struct Change {
        int record = 0;
        QString source;
        std::optional<QString> old;  // nothing for NULL
        QString code;
    };
    struct Skip {
        int record = 0;
        QString reason;
    };

    void changed(int record, const std::string& source, const std::optional<std::string>& old,
                 const std::string& code) override;
    void skipped(int record, const std::string& reason) override;

    const QList<Change>& changes() const { return changes_; }
    const QList<Skip>& skips() const { return skips_; }
    // One line a skipped record: "第12行：reason".
    QString skipLines() const;

  private:
    QList<Change> changes_;
    QList<Skip> skips_;
};

}  // namespace ui
