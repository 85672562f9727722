#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "encoding/accurate_initials.h"

namespace cli {

// --accurate, --surname and --overrides FILE, shared by initials and fill.
struct AccurateFlags {
    bool accurate = false;
    bool surname = false;
    std::optional<std::string> overrides;

    void addTo(CLI::App& command);
    // The accurate encoder the flags ask for, none without --accurate. A bad line of the
    // overrides file is an encoding::PhraseListError that names it.
    std::shared_ptr<const encoding::AccurateInitials> encoder() const;
};

}  // namespace cli
