#pragma once

#include <string>

// The texts the table selection and the batch run show, exactly as users know them (UTF-8).
namespace database::messages {

inline constexpr const char* kOpenFirst = "请先“ 打开数据库表 ”！";
inline constexpr const char* kEnterTableName = "输入表名!";
inline constexpr const char* kOpenFailed = "数据库打开错误!";
inline constexpr const char* kCompleted = "完成首拼码自动生成！";
// A run that could not back the file up first writes nothing.
inline constexpr const char* kBackupFailed = "无法备份数据库文件，没有写入任何记录。";
// Another program is writing the file (or has changed it so that it cannot be read again).
inline constexpr const char* kFileLocked =
    "数据库文件正由别的程序写入，没有写入任何记录，请稍后再试。";

// The four lines of a failed record's message, joined by a carriage return (byte 13).
std::string recordFailed(int position);

inline constexpr const char* kDialogDefaultExt = ".mdb";
inline constexpr const char* kDialogFilter = "ACCESS数据库文件|*.mdb|所有文件|*.*";
inline constexpr const char* kDialogTitle = "打开ACCESS 数据库文件";

}  // namespace database::messages
