#pragma once

#include <QString>

#include "database/ports.h"

class QWidget;

namespace ui {

// The open-file dialog for the database file, Qt's own so that it is the same everywhere. It
// offers the name chosen last time; the chosen file need not exist.
class DatabaseFileDialog : public database::FilePicker {
  public:
    explicit DatabaseFileDialog(QWidget* parent) : parent_(parent) {}

    std::optional<std::string> pickFile(const database::FileDialogSettings& settings) override;

  private:
    QWidget* parent_;
    QString lastChoice_;
};

}  // namespace ui
