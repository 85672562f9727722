#include "encoding/codepage936.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace encoding {
namespace {

// glibc's CP936 matches Windows code page 936, including 0x80 for the euro sign.
constexpr const char* kCp936 = "CP936";

class Iconv {
  public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Iconv() { iconv_close(handle_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts all of [in, in + size); calls skip(in, left) at each sequence that cannot be
    // converted, which returns how many input bytes to drop and what to append instead.
    template <typename Skip>
    std::string run(const char* in, std::size_t size, Skip skip) {
        std::string out;
        char buffer[4096];
        auto* src = const_cast<char*>(in);
        std::size_t left = size;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(handle_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                const auto [dropped, replacement] = skip(src, left);
                out += replacement;
                src += dropped;
                left -= dropped;
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

  private:
    iconv_t handle_;
};

struct Skip {
    std::size_t bytes;
    std::string replacement;
};

std::size_t utf8SequenceLength(const char* p, std::size_t left) {
    const auto lead = static_cast<unsigned char>(p[0]);
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > left) length = left;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
    }
    return length;
}

// Code page 936 holds ASCII as itself, so ASCII text needs no converter.
template <typename Unit>
bool isAscii(std::basic_string_view<Unit> text) {
    return std::all_of(text.begin(), text.end(),
                       [](Unit unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

// Code page 936 maps each character of the BMP on its own, so each one's bytes are asked of
// iconv once and kept: 0 not yet known, 0x100 | byte for one byte, else the two bytes.
class Cp936OfUtf16 {
  public:
    std::uint16_t of(char16_t unit) {
        std::uint16_t& entry = entries_[unit];
        if (entry == 0) entry = convert(unit);
        return entry;
    }

  private:
    std::uint16_t convert(char16_t unit) {
        const char pair[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        const std::string out = converter_.run(pair, 2, [](const char*, std::size_t left) {
            return Skip{left, "?"};
        });
        if (out.size() == 2) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                              static_cast<unsigned char>(out[1]));
        }
        return static_cast<std::uint16_t>(0x100 | static_cast<unsigned char>(out.at(0)));
    }

    Iconv converter_{kCp936, "UTF-16LE"};
    std::vector<std::uint16_t> entries_ = std::vector<std::uint16_t>(0x10000, 0);
};

}  // namespace

std::string utf8ToCp936(std::string_view utf8) {
    // One converter per thread: opening iconv costs more than a short conversion.
    thread_local Iconv converter(kCp936, "UTF-8");
    return converter.run(utf8.data(), utf8.size(), [](const char* p, std::size_t left) {
        return Skip{utf8SequenceLength(p, left), "?"};
    });
}

std::string utf16ToCp936(std::u16string_view utf16) {
    if (isAscii(utf16)) return std::string(utf16.begin(), utf16.end());
    thread_local Cp936OfUtf16 known;
    std::string text(utf16.size() * 2, '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // No character outside the BMP is in the code page: a pair, or a lone half, is one "?".
            const bool pair = unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                              utf16[i + 1] <= 0xDFFF;
            if (pair) ++i;
            text[length++] = '?';
            continue;
        }
        const std::uint16_t entry = known.of(unit);
        if (entry < 0x200) {
            text[length++] = static_cast<char>(entry & 0xFF);
        } else {
            text[length++] = static_cast<char>(entry >> 8);
            text[length++] = static_cast<char>(entry & 0xFF);
        }
    }
    text.resize(length);
    return text;
}

std::string cp936ToUtf8(std::string_view bytes) {
    // One converter per thread: opening iconv costs more than a short conversion.
    thread_local Iconv converter("UTF-8", kCp936);
    return converter.run(bytes.data(), bytes.size(), [](const char*, std::size_t) {
        return Skip{1, "\xEF\xBF\xBD"};
    });
}

std::u16string cp936ToUtf16(std::string_view bytes) {
    if (isAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
    // One converter per thread: opening iconv costs more than a short conversion.
    thread_local Iconv converter("UTF-16LE", kCp936);
    const std::string raw = converter.run(bytes.data(), bytes.size(), [](const char*, std::size_t) {
        return Skip{1, std::string("\xFD\xFF", 2)};
    });
    std::u16string text;
    text.reserve(raw.size() / 2);
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        text += static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                      static_cast<unsigned char>(raw[i + 1]) << 8);
    }
    return text;
}

}  // namespace encoding
