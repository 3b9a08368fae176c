/*
 * Checks StreamChecksum on memory and file streams, with start positions, its flags and large
 * files read in blocks. ChecksumUpdate, used both at once and chained over split buffers, is
 * compared with a bit-by-bit reference.
 */
#include "foundation/stream_checksum.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace tavo {
namespace {

TEST(StreamChecksum, GivesTheBlockFormatsValues) {
    TMemoryStream abc(std::string_view("abc"));
    // The sum for "abc" is the reference the other cases must reproduce.
    EXPECT_EQ(StreamChecksum(abc, true, true), 0xCA6598D0u);
    TMemoryStream empty;
    EXPECT_EQ(StreamChecksum(empty, true, true), 0u);
    TMemoryStream one(std::string_view("x"));
    // A single byte with size - 1 read gives the empty sum 0, and "abcd" with the same flags gives
    // the sum of "abc".
    EXPECT_EQ(StreamChecksum(one, true, false), 0u);  // quick reads size - 1 bytes
    TMemoryStream tail(std::string_view("zzabc"));
    tail.Seek(2);
    EXPECT_EQ(StreamChecksum(tail, false, false), 0xCA6598D0u);  // from the position on
    TMemoryStream quick(std::string_view("abcd"));
    EXPECT_EQ(StreamChecksum(quick, true, false), 0xCA6598D0u);
}

TEST(StreamChecksum, ReadsLargeFilesInBlocks) {
    const test::TempRoot root;
    // Just over two million bytes of a varied pattern. The odd length means no power-of-two block
    // size divides it, so the last block read is partial.
    std::string data(2'000'003, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 9));
    test::WriteFile(root.At("big"), data);
    auto file = TFileStream::Open(root.At("big"), TFileStream::Mode::Read);
    ASSERT_TRUE(file);
    EXPECT_EQ(StreamChecksum(*file, true, true), ChecksumUpdate(0, data.data(), data.size()));
}

// The sum bit by bit, as the format defines it.
std::uint32_t BitwiseSum(const std::string& bytes) {
    // Starts at 0 with no final inversion, the same start ChecksumUpdate(0, ...) uses, so results
    // compare directly.
    std::uint32_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Every length, start and split, across the 64 and 16 byte steps of the fast path.
TEST(StreamChecksum, EveryLengthAndSplitGivesTheDefinedSum) {
    // Bytes from a fixed-seed generator, taking the top byte of each step, so every run checks the
    // same data.
    std::string data(303, '\0');
    std::uint32_t x = 7;
    for (auto& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    for (std::size_t start = 0; start < 3; ++start) {
        for (std::size_t length = 0; start + length <= data.size(); ++length) {
            const std::string part = data.substr(start, length);
            EXPECT_EQ(ChecksumUpdate(0, part.data(), part.size()), BitwiseSum(part)) << length;
            // Feeding the first third's result as the start value for the rest must equal a single
            // pass over the whole part.
            const std::size_t split = length / 3;
            EXPECT_EQ(ChecksumUpdate(ChecksumUpdate(0, part.data(), split), part.data() + split,
                                     part.size() - split),
                      BitwiseSum(part))
                << length;
        }
    }
}

}  // namespace
}  // namespace tavo
