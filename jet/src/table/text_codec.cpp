/*
 * Converts stored column text to UTF-16 and converts between UTF-16 and UTF-8. Jet 3 text goes
 * through an iconv converter for the database's code page, which the TextCodec opens once and
 * closes in its destructor; text of other formats is unpacked by decodeJet4Text without one.
 * Malformed UTF-8, lone surrogates and unmappable code page bytes become U+FFFD instead of raising
 * an error.
 */
#include "table/text_codec.h"

#include <cerrno>
#include <cstring>

namespace jet {

TextCodec::TextCodec(Format format, int codePage) : format_(format), codePage_(codePage) {
    if (format_ != Format::Jet3) return;
    const std::string name = "CP" + std::to_string(codePage_);
    converter_ = ::iconv_open("UTF-16LE", name.c_str());
    if (converter_ == reinterpret_cast<iconv_t>(-1)) {
        throw Error("code page " + std::to_string(codePage_) + " is not supported");
    }
}

TextCodec::~TextCodec() {
    // The failure value of iconv_open stands for "no converter" and must not reach iconv_close.
    if (converter_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter_);
}

std::u16string TextCodec::decode(Bytes stored) {
    return format_ == Format::Jet3 ? decodeCodePage(stored) : decodeJet4Text(stored);
}

// Bytes the code page cannot map become U+FFFD, one per byte, so nothing is dropped silently.
std::u16string TextCodec::decodeCodePage(Bytes stored) {
    std::u16string text;
    bool ascii = true;
    // Pure ASCII is widened byte by byte without iconv. Empty input also ends here, so the loop
    // below starts with at least one byte.
    for (std::uint8_t byte : stored) ascii = ascii && byte < 0x80;
    if (ascii) return std::u16string(stored.begin(), stored.end());
    ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    std::u16string buffer(stored.size() + 4, u'\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
    std::size_t inLeft = stored.size();
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(buffer.data());
        std::size_t outLeft = buffer.size() * 2;
        const std::size_t result = ::iconv(converter_, &in, &inLeft, &out, &outLeft);
        // outLeft counts bytes, two per unit: a buffer of 8 units with 10 bytes left has produced
        // (16 - 10) / 2 = 3. Output made before an error is kept as well.
        text.append(buffer.data(), (buffer.size() * 2 - outLeft) / 2);
        if (result == static_cast<std::size_t>(-1)) {
            // The output buffer was full. iconv has already advanced `in`, and the next round
            // reuses the buffer from its start.
            if (errno == E2BIG) continue;
            text.push_back(u'\uFFFD');  // EILSEQ or a sequence cut off at the end
            ++in;
            --inLeft;
            ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return text;
}

std::u16string decodeJet4Text(Bytes stored) {
    std::u16string text;
    decodeJet4Text(stored, text);
    return text;
}

void decodeJet4Text(Bytes stored, std::u16string& text) {
    const std::uint8_t* in = stored.data();
    const std::uint8_t* const end = in + stored.size();
    // The bytes FF FE mark text that may be compressed. It starts with one byte per character, and
    // a zero byte switches to two bytes and back. FF FE 41 42 00 41 04 gives "AB" and then U+0441.
    if (stored.size() >= 2 && in[0] == 0xFF && in[1] == 0xFE) {
        // Never more characters than bytes; written through a pointer, then trimmed.
        text.resize(stored.size());
        char16_t* out = text.data();
        bool compressed = true;
        in += 2;
        // Run by run, so that the loops branch on the toggles rather than on every character.
        while (in < end) {
            // A zero is consumed as a switch and yields no character.
            if (*in == 0) {
                compressed = !compressed;
                ++in;
            } else if (compressed) {
                do {
                    *out++ = *in++;
                } while (in < end && *in != 0);
            } else {
                // The test looks at the low byte, so a zero there ends the two-byte run and is
                // read as a switch.
                while (end - in >= 2 && *in != 0) {
                    *out++ = static_cast<char16_t>(in[0] | (in[1] << 8));
                    in += 2;
                }
                if (in < end && *in != 0) break;  // half a character at the end: nothing to decode
            }
        }
        text.resize(static_cast<std::size_t>(out - text.data()));
        return;
    }
    // UCS-2LE is char16_t as this machine holds it (bytes.h).
    text.resize(stored.size() / 2);
    // An empty value may come with no buffer at all, which memcpy must not be given.
    if (!text.empty()) std::memcpy(text.data(), in, 2 * text.size());
}

// text[i] must already be known to be a surrogate, as only its upper bound is tested. The pair
// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A lone
// surrogate is written as U+FFFD, EF BF BD.
char* writeUtf8Surrogate(char* at, std::u16string_view text, std::size_t& i) {
    char32_t c = 0xFFFD;
    if (text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        // Steps over the second half of the pair; the caller's loop steps over the first.
        ++i;
        *at++ = static_cast<char>(0xF0 | (c >> 18));
        *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    } else {
        *at++ = static_cast<char>(0xE0 | (c >> 12));
    }
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
    return at;
}

void appendUtf8(std::string& out, std::u16string_view text) {
    // At most three bytes per UTF-16 unit; written through a pointer, then trimmed.
    const std::size_t start = out.size();
    // A surrogate pair needs four bytes for its two units, which fits in the six reserved here.
    out.resize(start + 3 * text.size());
    char* at = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) at = writeUtf8Character(at, text, i);
    out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    appendUtf8(out, text);
    return out;
}

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a continuation byte (80 to BF) where a lead byte is expected.
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so decoding resumes at the very next one. A cut-off E2 82
            // at the end therefore gives two U+FFFD.
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            // Characters beyond 16 bits are split into a surrogate pair: 0x1F600 leaves 0xF600,
            // whose upper bits give D83D and lower ten bits DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace jet
