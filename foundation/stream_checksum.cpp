#include "foundation/stream_checksum.h"

#include <algorithm>
#include <array>

#include <zlib.h>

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

}  // namespace

std::uint32_t ChecksumUpdate(std::uint32_t crc, const void* data, std::size_t size) {
    // zlib's CRC-32 has the same polynomial and inverts the sum before and after; handing it
    // the inverted sum and inverting its answer gives this one. It is faster than a table
    // walk of our own, and it is there anyway.
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong sum = ~crc;
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        sum = ::crc32(sum, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return ~static_cast<std::uint32_t>(sum);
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
