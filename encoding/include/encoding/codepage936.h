#pragma once

#include <string>
#include <string_view>

namespace encoding {

// Conversions between Unicode and the Windows Simplified-Chinese code page 936, as Windows
// performs them: a character the code page cannot hold becomes "?" on the way in, and a byte
// sequence that is no character becomes U+FFFD on the way out. Never fails.
std::string utf8ToCp936(std::string_view utf8);
std::string utf16ToCp936(std::u16string_view utf16);
std::string cp936ToUtf8(std::string_view bytes);
std::u16string cp936ToUtf16(std::string_view bytes);

}  // namespace encoding
