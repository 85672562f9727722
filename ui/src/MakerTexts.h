#pragma once

#include <QString>

// The maker's own texts: brand, contacts and the About window's notes.
namespace ui::maker {

QString applicationTitle();
QString mainWindowCaption();
QString creditsMessage();
QString noteToUser();
QString donationAccounts();
QString contacts();

}  // namespace ui::maker
