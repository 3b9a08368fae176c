#include "foundation/stream_checksum.h"

#include <algorithm>
#include <array>

namespace tavo {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = MakeTable();

// The table for a byte followed by k zero bytes, so that eight bytes are taken per step
// ("slicing by eight"); the sum is the same as byte by byte.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeSlices() {
    std::array<std::array<std::uint32_t, 256>, 8> slices{};
    slices[0] = MakeTable();
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
    return slices;
}

constexpr auto kSlices = MakeSlices();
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
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint32_t low =
            crc ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                   std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24);
        crc = kSlices[7][low & 0xFF] ^ kSlices[6][(low >> 8) & 0xFF] ^
              kSlices[5][(low >> 16) & 0xFF] ^ kSlices[4][low >> 24] ^ kSlices[3][bytes[i + 4]] ^
              kSlices[2][bytes[i + 5]] ^ kSlices[1][bytes[i + 6]] ^ kSlices[0][bytes[i + 7]];
    }
    for (; i < size; ++i) crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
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
