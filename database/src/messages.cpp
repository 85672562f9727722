/*
 * Builds one message from a record's position and fixed text, its lines separated by carriage
 * returns.
 */
#include "database/messages.h"

namespace database::messages {

std::string recordFailed(int position) {
    return "第" + std::to_string(position) +
           "行:字段错误\r"
           "1、必须要有一字段作为索引无重复数据。\r"
           "2、请检查源字段、首拼码字段名是否正确？？\r"
           "3、请检查首拼码字段性质是否为字符";
}

}  // namespace database::messages
