#include "encoding/initials.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using encoding::GetInitials;
using encoding::InitialRanges;

// Bytes from a string of hexadecimal pairs separated by blanks.
std::string bytes(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // A 00 pair becomes a real NUL inside the string, which the NUL case depends on.
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// The conversion as written out: rows tried in order for every pair, no lookup table.
std::string referenceInitials(std::string_view text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b1 = static_cast<unsigned char>(text[i]);
        // A missing second byte counts as 0, which is below 0xA0, so a high byte at the end is
        // copied as it is.
        const auto b2 = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Only the first byte is used up here, so the second may begin the next pair. In D6 D0 87
        // F8 C8 CB the first pair gives Z, 87 is copied, F8 C8 then pairs up and matches no row,
        // and CB is left alone: 5A 87 CB.
        if (b1 < 0xA0 || b2 < 0xA0) {
            result += static_cast<char>(b1);
            i += 1;
            continue;
        }
        // B0 A2 gives 16 * 100 + 2 = 1602, which lies in the first row and yields A.
        const int code = (b1 - 0xA0) * 100 + (b2 - 0xA0);
        for (std::size_t row = 0; row < 26; ++row) {
            if (InitialRanges[row].Low <= code && code <= InitialRanges[row].High) {
                result += static_cast<char>(0x41 + row);
                break;
            }
        }
        // Both bytes are used up even when no row matched, which is how symbols and level 2
        // characters vanish.
        i += 2;
    }
    return result;
}

// in and out are hexadecimal pairs for bytes(), as many of these texts are not valid UTF-8.
struct Conversion {
    const char* what;
    const char* in;
    const char* out;
};

// The arithmetic also accepts pairs outside the usual positions: B0 FF gives 16 * 100 + 95 = 1695,
// which falls in the B row from 1637 to 1832, hence 42.
const std::vector<Conversion> kConversions = {
    {"阿莫西林胶囊0.25g", "B0 A2 C4 AA CE F7 C1 D6 BD BA C4 D2 30 2E 32 35 67",
     "41 4D 58 4C 4A 4E 30 2E 32 35 67"},
    {"维生素C（100mg）", "CE AC C9 FA CB D8 43 A3 A8 31 30 30 6D 67 A3 A9",
     "57 53 53 43 31 30 30 6D 67"},
    {"人民币￥100元。", "C8 CB C3 F1 B1 D2 A3 A4 31 30 30 D4 AA A1 A3", "52 4D 42 31 30 30 59"},
    {"佘山路88号（B座）", "D9 DC C9 BD C2 B7 38 38 BA C5 A3 A8 42 D7 F9 A3 A9",
     "53 4C 38 38 48 42 5A"},
    {"银行", "D2 F8 D0 D0", "59 58"},
    {"长安", "B3 A4 B0 B2", "43 41"},
    {"重庆", "D6 D8 C7 EC", "5A 51"},
    {"诺哦欧", "C5 B5 C5 B6 C5 B7", "4E 4F 4F"},
    {"佘, level 2", "D9 DC", ""},
    {"ＡＢ１, full width", "A3 C1 A3 C2 A3 B1", ""},
    {"單價, GBK", "86 CE 83 72", "86 CE 83 72"},
    {"這, GBK", "DF 40", "DF 40"},
    {"中國人, GBK in the middle", "D6 D0 87 F8 C8 CB", "5A 87 CB"},
    {"樂山, GBK first", "98 B7 C9 BD", "98 46 BD"},
    {"empty", "", ""},
    {"ASCII keeps its case", "61 42 63 20 31 2E", "61 42 63 20 31 2E"},
    {"high byte at the end", "41 B0", "41 B0"},
    {"pair then a lone high byte", "B0 A1 B0", "41 B0"},
    {"pair then a symbol byte", "B0 A1 A1", "41 A1"},
    {"high byte before a low byte", "B0 41", "B0 41"},
    {"NUL is a low byte", "B0 00 A1", "B0 00 A1"},
    {"position 0 (code 1600)", "B0 A0", ""},
    {"position 95 (code 1695)", "B0 FF", "42"},
    {"GBK second byte A0 (code 1700)", "B1 A0", "42"},
    {"end of level 1", "D7 F9 D7 FA", "5A"},
    {"code 0", "A0 A0", ""},
    {"code 9595", "FF FF", ""},
    {"stray high byte shifts the pairing", "A1 B0 A1", "A1"},
    {"first and last of every live range",
     "B0 A1 B0 C4 B0 C5 B2 C0 B2 C1 B4 ED B4 EE B6 E9 B6 EA B7 A1 B7 A2 B8 C0 B8 C1 B9 FD "
     "B9 FE BB F6 BB F7 BF A5 BF A6 C0 AB C0 AC C2 E7 C2 E8 C4 C2 C4 C3 C5 B5 C5 B6 C5 BD "
     "C5 BE C6 D9 C6 DA C8 BA C8 BB C8 F5 C8 F6 CB F9 CB FA CD D9 CD DA CE F3 CE F4 D1 B8 "
     "D1 B9 D4 D0 D4 D1 D7 F9",
     "41 41 42 42 43 43 44 44 45 45 46 46 47 47 48 48 4A 4A 4B 4B 4C 4C 4D 4D 4E 4E 4F 4F "
     "50 50 51 51 52 52 53 53 54 54 57 57 58 58 59 59 5A 5A"},
};

TEST(GetInitials, WorkedConversionsAndEdges) {
    for (const Conversion& c : kConversions) {
        EXPECT_EQ(GetInitials(bytes(c.in)), bytes(c.out)) << c.what;
    }
}

TEST(InitialRanges, LiveRowsAscendWithoutGapAndIUVAreEmpty) {
    ASSERT_EQ(InitialRanges.size(), 26u);
    int expectedLow = 1601;
    for (std::size_t row = 0; row < InitialRanges.size(); ++row) {
        const char letter = static_cast<char>('A' + row);
        // No pinyin syllable begins with these letters. Their rows have Low above High, so no code
        // can match them, and they take no part in the chain of ranges.
        if (letter == 'I' || letter == 'U' || letter == 'V') {
            EXPECT_EQ(InitialRanges[row].Low, 9999) << letter;
            EXPECT_EQ(InitialRanges[row].High, 0) << letter;
            continue;
        }
        EXPECT_EQ(InitialRanges[row].Low, expectedLow) << letter;
        EXPECT_LE(InitialRanges[row].Low, InitialRanges[row].High) << letter;
        // The next live row has to start right here; a gap would lose characters and an overlap
        // would make the row order matter.
        expectedLow = InitialRanges[row].High + 1;
    }
    // Z ends at D7 F9, which is 55 * 100 + 89 = 5589.
    EXPECT_EQ(expectedLow, 5590);
}

// Texts this short never fill an eight-byte step, so the pair logic is tested by itself, for all
// 65536 pairs.
TEST(GetInitials, EveryOneAndTwoByteTextEqualsTheRowScan) {
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        ASSERT_EQ(GetInitials(text), referenceInitials(text)) << "byte " << b;
    }
    for (int b1 = 0; b1 < 256; ++b1) {
        for (int b2 = 0; b2 < 256; ++b2) {
            const std::string text{static_cast<char>(b1), static_cast<char>(b2)};
            ASSERT_EQ(GetInitials(text), referenceInitials(text)) << b1 << " " << b2;
        }
    }
}

// The eight-byte ASCII fast path must hand over to the pair logic at any offset.
TEST(GetInitials, LongMixedTextsEqualTheRowScan) {
    std::string text;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same text on every
    // run, so a failing offset can be reproduced.
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245 + 12345;
        // Taken from the upper half because the low bits of such a generator repeat after short
        // periods.
        const unsigned r = (state >> 16) & 0xFF;
        // Multiples of 3 become ASCII, the rest stay as they are: 255 gives 0x20 + 75 = 0x6B,
        // while 200 stays C8. This mixes short ASCII runs with high bytes.
        text += static_cast<char>(r % 3 == 0 ? 0x20 + r % 90 : r);
    }
    // Sixteen starts put each byte at every place of an eight-byte step.
    for (std::size_t start = 0; start < 16; ++start) {
        const std::string_view slice = std::string_view(text).substr(start);
        ASSERT_EQ(GetInitials(slice), referenceInitials(slice)) << "offset " << start;
    }
}

// Every pattern of low and high bytes up to twelve long, at every place a pair may start:
// 0xB0 0xFE is a letter but 0xFE 0xB0 is not, so a pair taken one byte off shows.
TEST(GetInitials, EveryTextOfThreeBytesUpToTwelveLongEqualsTheRowScan) {
    // B0 FE is code 1694, a B, while FE B0 is code 9416 and matches no row.
    constexpr std::array<char, 3> kBytes = {'0', static_cast<char>(0xB0), static_cast<char>(0xFE)};
    for (std::size_t length = 3; length <= 12; ++length) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i) count *= kBytes.size();
        std::string text(length, '0');
        for (std::size_t n = 0; n < count; ++n) {
            // Reads n as a number in base 3 whose digits pick the bytes, lowest digit first: n = 5
            // has the digits 2, 1, 0 and gives FE B0 30. Counting n up to 3 to the power of length
            // therefore meets each text once, 531441 of them at length 12.
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= kBytes.size()) {
                text[i] = kBytes[rest % kBytes.size()];
            }
            ASSERT_EQ(GetInitials(text), referenceInitials(text))
                << "length " << length << " #" << n;
        }
    }
}

// Texts longer than the result's inline buffer are converted piece by piece, the buffer grown
// only when what is left might not fit: pieces must meet at every place, a pair straddling the
// seam included, whether the result stays short or grows. 0xB0 0xFE is a letter but 0xFE 0xB0
// is not, so the results' lengths vary as widely as their pairings.
TEST(GetInitials, RandomTextsOfEveryLengthPastTheInlineBufferEqualTheRowScan) {
    constexpr std::array<char, 3> kBytes = {'0', static_cast<char>(0xB0), static_cast<char>(0xFE)};
    unsigned state = 2027;
    for (std::size_t length = 13; length <= 64; ++length) {
        std::string text(length, '0');
        for (int n = 0; n < 2000; ++n) {
            for (char& byte : text) {
                state = state * 1103515245 + 12345;
                byte = kBytes[(state >> 16) % kBytes.size()];
            }
            ASSERT_EQ(GetInitials(text), referenceInitials(text)) << "length " << length;
        }
    }
}

}  // namespace
