#include "io/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace jet {
namespace {

#if defined(__x86_64__)

// One 128-bit lane carried 128 (or 512) bits on, by `by`, and the next block added.
[[gnu::target("pclmul")]] __m128i fold(__m128i lane, __m128i by, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(lane, by, 0x11);
    const __m128i low = _mm_clmulepi64_si128(lane, by, 0x00);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds 64 bytes at a time into four 128-bit lanes by carry-less multiplication, then the
// lanes into one, and reduces that to the 32-bit remainder (Barrett). `crc` is the running
// remainder without zlib's inversion; `size` is a multiple of 16, at least 64. The constants
// are powers of x modulo the reflected CRC-32 polynomial, and its Barrett quotient.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t foldBlocks(std::uint32_t crc,
                                                          const std::uint8_t* bytes,
                                                          std::size_t size) {
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold32 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };

    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = fold(x1, fold4, load(bytes));
        x2 = fold(x2, fold4, load(bytes + 16));
        x3 = fold(x3, fold4, load(bytes + 32));
        x4 = fold(x4, fold4, load(bytes + 48));
    }
    x1 = fold(x1, fold1, x2);
    x1 = fold(x1, fold1, x3);
    x1 = fold(x1, fold1, x4);
    for (; size >= 16; bytes += 16, size -= 16) x1 = fold(x1, fold1, load(bytes));

    // 128 bits to 64, then to 32, then the remainder.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, fold1, 0x10), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold32, 0x00),
                       _mm_srli_si128(x1, 4));
    __m128i x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, x2b), 1));
}

const bool kHasCarrylessMultiply =
    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
#if defined(__x86_64__)
    if (kHasCarrylessMultiply && size >= 64) {
        const std::size_t folded = size & ~std::size_t{15};
        crc = ~foldBlocks(~crc, bytes, folded);
        bytes += folded;
        size -= folded;
    }
#endif
    return size == 0 ? crc : static_cast<std::uint32_t>(crc32_z(crc, bytes, size));
}

}  // namespace jet
