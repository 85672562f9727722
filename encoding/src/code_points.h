#pragma once

#include <string>
#include <string_view>

namespace encoding::detail {

// Appends the code points of UTF-16 text; a lone surrogate becomes U+FFFD.
void appendCodePoints(std::u16string_view text, std::u32string& out);
// Appends the code points of UTF-8 text; each byte of a malformed sequence becomes U+FFFD.
void appendCodePoints(std::string_view utf8, std::u32string& out);

}  // namespace encoding::detail
