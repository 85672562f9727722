#include "encoding/initials.h"

#include <cstring>

namespace encoding {
namespace {

constexpr unsigned kHighByte = 0xA0;

// What to do at a byte b1 followed by b2, for every (b1, b2): kCopy copies b1 and advances one
// byte; any other value advances two bytes and appends itself unless it is kDrop. Letters come
// from the rows in order, first match winning, so a lookup gives what a scan of InitialRanges
// gives.
constexpr char kDrop = 0;
constexpr char kCopy = 1;

constexpr std::array<char, 65536> buildActions() {
    std::array<char, 65536> actions{};
    for (unsigned b1 = 0; b1 < 256; ++b1) {
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            char action = kCopy;
            if (b1 >= kHighByte && b2 >= kHighByte) {
                const int code = static_cast<int>((b1 - kHighByte) * 100 + (b2 - kHighByte));
                action = kDrop;
                for (std::size_t row = 0; row < InitialRanges.size(); ++row) {
                    if (InitialRanges[row].Low <= code && code <= InitialRanges[row].High) {
                        action = static_cast<char>('A' + row);
                        break;
                    }
                }
            }
            actions[b1 << 8 | b2] = action;
        }
    }
    return actions;
}

constexpr std::array<char, 65536> kActions = buildActions();

// True when none of the eight bytes has its top bit set; such bytes are all low bytes.
inline bool allBelow0x80(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Writes the initials of [in, end) to out, which has room for end - in bytes; returns the end
// of what it wrote. Branch-free per position, since mixed text defeats prediction.
char* convert(const unsigned char* in, const unsigned char* end, char* out) {
    while (end - in >= 2) {
        if (end - in >= 8 && allBelow0x80(in)) {
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
            continue;
        }
        const unsigned action = static_cast<unsigned char>(kActions[in[0] << 8 | in[1]]);
        const unsigned copy = action == static_cast<unsigned>(kCopy);
        const unsigned copyMask = 0u - copy;
        *out = static_cast<char>((in[0] & copyMask) | (action & ~copyMask));
        out += action != static_cast<unsigned>(kDrop);
        in += 2 - copy;
    }
    // A last byte alone always stands before the end of the text, so it is copied.
    if (in < end) *out++ = static_cast<char>(*in);
    return out;
}

}  // namespace

std::string GetInitials(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // Short texts are converted on the stack so that a short result needs no allocation.
    char local[256];
    if (text.size() <= sizeof local) {
        return std::string(local, convert(in, in + text.size(), local));
    }
    std::string result(text.size(), '\0');
    result.resize(static_cast<std::size_t>(convert(in, in + text.size(), result.data()) -
                                           result.data()));
    return result;
}

}  // namespace encoding
