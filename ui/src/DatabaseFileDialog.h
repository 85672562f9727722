#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace ui {

// The open-file dialog for an Access database. It offers the name chosen last time, and the
// chosen file need not exist yet.
class DatabaseFileDialog {
  public:
    explicit DatabaseFileDialog(QWidget* parent);

    // The chosen file's full path, or nothing when the user cancelled.
    std::optional<QString> choose();

  private:
    QWidget* parent_;
    QString lastChoice_;
};

}  // namespace ui
