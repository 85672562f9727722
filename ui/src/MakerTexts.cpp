/*
 * Composes the maker's texts from a few shared constants and siteHost(), so a contact changed here
 * changes in the caption, the credits and the contacts together. The note and the donation
 * accounts are fixed literals.
 */
#include "MakerTexts.h"

#include "SiteHost.h"

namespace ui::maker {
namespace {

// These strings are built during static initialisation. The functions that read them must not be
// called from another file's static initialisers, which may run earlier.
const QString kStudio = QStringLiteral("青禾软件工作室");
const QString kEmail = QStringLiteral("shoupin@example.com");
const QString kMessenger = QStringLiteral("12345678");

QString webAddress() {
    return QStringLiteral("http:\\\\") + siteHost();
}

}  // namespace

QString applicationTitle() {
    return QStringLiteral("『首拼』首拼码生成器v1.0");
}

QString mainWindowCaption() {
    return applicationTitle() + QStringLiteral(" [ ") + siteHost() + QStringLiteral("    ") +
           kEmail + QStringLiteral(" ]");
}

QString creditsMessage() {
    // Lines are joined by a lone carriage return, as every message of the program is.
    return QStringLiteral("【") + kStudio + QStringLiteral("】出品\rQQ:") + kMessenger +
           QStringLiteral("\rEMAIL:") + kEmail + QStringLiteral(" \r") + webAddress();
}

QString noteToUser() {
    return QStringLiteral(
        "尊敬的用户：\n"
        "     您好！感谢您使用本软件。\n"
        "     本软件免费使用，欢迎转发给需要的朋友。\n"
        "     若本软件对您有所帮助，欢迎小额自愿赞助，支持作者\n"
        "继续开发，或试用本工作室的其他软件；我们乐意为您提供支持。");
}

QString donationAccounts() {
    return QStringLiteral(
        "【示例银行】示例市分行示例支行\n"
        "     账号：0000 0000 0000 0000  户名：示例\n"
        "【样例银行】样例市分行样例支行\n"
        "     账号：0000 0000 0000 0000  户名：示例\n"
        "在线支付：pay@example.com  户名：示例");
}

// Lines end in line feeds here, unlike those of creditsMessage, whose carriage returns showMessage
// converts before display.
QString contacts() {
    return kStudio + QStringLiteral("\n网址：") + webAddress() + QStringLiteral("\n邮箱：") +
           kEmail + QStringLiteral("\nQQ：") + kMessenger;
}

}  // namespace ui::maker
