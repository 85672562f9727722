#pragma once

#include <QString>

namespace ui {

// Host name of the maker's web site, shared by the browser panes and the home-page button.
// SHOUPIN_SITE_HOST in the environment overrides the value chosen at build time.
QString siteHost();

}  // namespace ui
