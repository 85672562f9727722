/*
 * Keeps what a run reports in two lists, in order of arrival, with source and codes converted from
 * code page 936 to QString on the way in.
 */
#include "RunRecords.h"

#include <QStringList>

#include "encoding/codepage936.h"

namespace ui {
namespace {

QString fromCp936(const std::string& bytes) {
    return QString::fromStdU16String(encoding::cp936ToUtf16(bytes));
}

}  // namespace

void RunRecords::changed(int record, const std::string& source,
                         const std::optional<std::string>& old, const std::string& code) {
    Change change{record, fromCp936(source), std::nullopt, fromCp936(code)};
    if (old) change.old = fromCp936(*old);
    changes_.append(std::move(change));
}

void RunRecords::skipped(int record, const std::string& reason) {
    skips_.append({record, QString::fromStdString(reason)});
}

QString RunRecords::skipLines() const {
    QStringList lines;
    for (const Skip& skip : skips_) {
        // The reason goes in last, so a percent sign followed by a digit inside it is not taken
        // for a placeholder.
        lines.append(QStringLiteral("第%1行：%2").arg(skip.record).arg(skip.reason));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ui
