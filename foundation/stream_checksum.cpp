#include "foundation/stream_checksum.h"

#include <algorithm>
#include <array>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavo {
namespace {

// Any block size gives the same sum; one on the stack needs no allocation that could fail.
constexpr std::size_t kBlockSize = 1 << 16;
constexpr std::int64_t kQuickLimit = 100000;

// Sums count bytes (or to the end when count < 0) from the stream's position.
std::uint32_t SumFrom(TStream& stream, std::int64_t count) {
    std::array<std::uint8_t, kBlockSize> block;
    std::uint32_t crc = 0;
    while (count != 0) {
        const std::size_t want =
            count < 0 ? kBlockSize
                      : static_cast<std::size_t>(std::min<std::int64_t>(count, kBlockSize));
        const std::size_t got = stream.Read(block.data(), want);
        if (got == 0) break;
        crc = ChecksumUpdate(crc, block.data(), got);
        if (count > 0) count -= static_cast<std::int64_t>(got);
    }
    return crc;
}

// zlib's CRC-32 has the same polynomial and inverts the sum before and after; handing it the
// inverted sum and inverting its answer gives this one. It is faster than a table walk of our
// own, and it is there anyway.
std::uint32_t ZlibSum(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    uLong sum = ~crc;
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        sum = ::crc32(sum, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return ~static_cast<std::uint32_t>(sum);
}

#if defined(__x86_64__)
constexpr std::size_t kFoldMinimum = 64;

// Three times as fast as zlib where the processor multiplies without carries: 64 bytes at a time
// are folded into four 16-byte remainders, 512 bits on, and those into one (the constants are
// x to the powers of those distances, modulo the polynomial, bit-reversed). The 16 bytes left
// sum from 0 to what the bytes they stand for sum to from crc.
__attribute__((target("pclmul,sse4.1"))) __m128i FoldInto(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Folds size >= 64 bytes; how many it took (a multiple of 16).
__attribute__((target("pclmul,sse4.1"))) std::size_t Fold(std::uint32_t crc,
                                                          const std::uint8_t* bytes,
                                                          std::size_t size,
                                                          std::array<std::uint8_t, 16>& folded) {
    const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(bytes + 16);
    __m128i x2 = Load(bytes + 32);
    __m128i x3 = Load(bytes + 48);
    std::size_t at = 64;
    for (; size - at >= 64; at += 64) {
        x0 = FoldInto(x0, by64, Load(bytes + at));
        x1 = FoldInto(x1, by64, Load(bytes + at + 16));
        x2 = FoldInto(x2, by64, Load(bytes + at + 32));
        x3 = FoldInto(x3, by64, Load(bytes + at + 48));
    }
    x0 = FoldInto(FoldInto(FoldInto(x0, by16, x1), by16, x2), by16, x3);
    for (; size - at >= 16; at += 16) x0 = FoldInto(x0, by16, Load(bytes + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded.data()), x0);
    return at;
}
#endif

}  // namespace

std::uint32_t ChecksumUpdate(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
#if defined(__x86_64__)
    // Asked once; the detection is run first, in case a static constructor sums before main.
    static const bool carryless = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") != 0);
    if (size >= kFoldMinimum && carryless) {
        std::array<std::uint8_t, 16> folded;
        const std::size_t taken = Fold(crc, bytes, size, folded);
        return ZlibSum(ZlibSum(0, folded.data(), folded.size()), bytes + taken, size - taken);
    }
#endif
    return ZlibSum(crc, bytes, size);
}

std::uint32_t StreamChecksum(TStream& stream, bool quick, bool fromStart) {
    if (stream.Size() == 0) return 0;
    if (fromStart) {
        stream.Seek(0);
        return SumFrom(stream, -1);
    }
    if (quick) {
        stream.Seek(0);
        return SumFrom(stream, std::min(stream.Size() - 1, kQuickLimit));
    }
    return SumFrom(stream, -1);
}

}  // namespace tavo
