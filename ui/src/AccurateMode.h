#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "database/batch_run.h"

class QCheckBox;
class QWidget;

namespace ui {

// The accurate mode's check boxes on the main window's panel: "精确模式" and "姓名" (read the
// start of each text as a surname), both off at first and remembered from run to run, and the
// user's word list, "首拼码词典.txt" beside the database unless the settings name another file.
class AccurateMode : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kWordsFileName = "首拼码词典.txt";

    // The boxes go where the panel's design leaves room; a double click on the accurate box
    // reaches `underneath`, the invisible area it covers.
    AccurateMode(QWidget& panel, QWidget& underneath);

    // The code for a run over `databaseFile`: empty (the default rule) when the mode is off.
    // Throws std::runtime_error naming the word list and its line when the list is bad.
    database::CodeFunction codeFunction(const std::string& databaseFile) const;

    // The word list for a database: the file the settings name, else the one beside it.
    QString wordsFile(const QString& databaseFile) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QCheckBox* accurate_;
    QCheckBox* surname_;
    QWidget& underneath_;
};

}  // namespace ui
