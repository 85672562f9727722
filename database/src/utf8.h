#pragma once

#include <string>
#include <string_view>

namespace database {

// UTF-16 as stored by the engine to UTF-8 for display; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace database
