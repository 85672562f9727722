// The journal's CRC-32 is zlib's, whatever path ISA-L takes: blocks of every length around the
// 16- and 64-byte steps of the folded path, at odd starts, from any running value, against the
// CRC computed one bit at a time.
#include <gtest/gtest.h>

#include <vector>

#include "io/crc32.h"

namespace jet {
namespace {

std::uint32_t bitByBit(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

TEST(Crc32, GivesTheCheckValue) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32Update(0, digits, sizeof digits), 0xCBF43926u);
    std::vector<std::uint8_t> long_(640);
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = digits[i % 9];
    EXPECT_EQ(crc32Update(0, long_.data(), long_.size()), bitByBit(0, long_.data(), long_.size()));
}

TEST(Crc32, GivesTheBitwiseValueForEveryLengthStartAndRunningValue) {
    std::vector<std::uint8_t> bytes(4096 + 64);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::size_t lengths[] = {1,  4,   15,  16,  17,  63,  64,  65,   79,
                                   80, 127, 128, 129, 511, 512, 513, 4095, 4096};
    const std::size_t starts[] = {0, 1, 7, 16, 33};
    const std::uint32_t running[] = {0, 0xFFFFFFFF, 0x1C2B3A49};
    for (const std::size_t length : lengths) {
        for (const std::size_t start : starts) {
            for (const std::uint32_t crc : running) {
                const std::uint32_t expected = bitByBit(crc, bytes.data() + start, length);
                EXPECT_EQ(crc32Update(crc, bytes.data() + start, length), expected)
                    << length << " bytes from " << start << ", running " << crc;
            }
        }
    }
    // A block of zeros and one of ones: the folding must not lose a lane.
    const std::vector<std::uint8_t> zeros(4096, 0), ones(4096, 0xFF);
    EXPECT_EQ(crc32Update(0, zeros.data(), zeros.size()), bitByBit(0, zeros.data(), zeros.size()));
    EXPECT_EQ(crc32Update(0, ones.data(), ones.size()), bitByBit(0, ones.data(), ones.size()));
}

}  // namespace
}  // namespace jet
