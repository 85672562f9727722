/*
 * Decodes UTF-16 or UTF-8 into code points, one overload for each. Both append to the caller's
 * string without clearing it, so a caller that reuses a buffer must empty it first.
 */
#include "code_points.h"

namespace encoding::detail {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

void appendCodePoints(std::u16string_view text, std::u32string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            out += unit;
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            out += 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else {
            out += kReplacement;
        }
    }
}

void appendCodePoints(std::string_view utf8, std::u32string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            out += lead;
            ++p;
            continue;
        }
        const int length = lead >= 0xF0 && lead <= 0xF4   ? 4
                           : lead >= 0xE0                 ? 3
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                                                          : 0;
        char32_t c = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        // Checking the remaining bytes first keeps p[k] inside the text below.
        bool valid = length != 0 && end - p >= length;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[k] & 0xC0) == 0x80;
            c = c << 6 | (p[k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no characters.
        const char32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        // E0 80 AF decodes to 0x2F, below the least value 0x800 for three bytes, and is rejected.
        valid = valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (valid) {
            out += c;
            p += length;
        } else {
            out += kReplacement;
            // Stepping one byte lets decoding resume inside the failed sequence: a final E4 B8
            // gives two U+FFFD, while E4 41 keeps its "A".
            ++p;
        }
    }
}

}  // namespace encoding::detail
