#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/stream.h"

namespace tavo::lzh {

// Buffered byte output to a stream; a refused write is remembered, not thrown.
class ByteSink {
  public:
    explicit ByteSink(TStream& out) : out_(out), buffer_(kChunk) {}
    void Put(std::uint8_t byte) {
        buffer_[used_++] = byte;
        if (used_ == buffer_.size()) Flush();
    }
    void Flush() {
        if (used_ > 0 && !out_.WriteAll(buffer_.data(), used_)) failed_ = true;
        used_ = 0;
    }
    bool Failed() const { return failed_; }

    // For a writer that fills the buffer itself: the buffer, its size, and writing out its
    // first count bytes (false once a write has been refused).
    std::uint8_t* Data() { return buffer_.data(); }
    std::size_t Capacity() const { return buffer_.size(); }
    bool WriteOut(std::size_t count) {
        used_ = count;
        Flush();
        return !failed_;
    }

  private:
    static constexpr std::size_t kChunk = 1 << 16;
    TStream& out_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Buffered byte input from a stream's position to its end.
class ByteSource {
  public:
    explicit ByteSource(TStream& in) : in_(in), buffer_(kChunk) {}
    // The next byte, or -1 at the end.
    int Get() {
        if (next_ == end_ && !Fill()) return -1;
        return buffer_[next_++];
    }

  private:
    bool Fill() {
        if (ended_) return false;
        next_ = 0;
        end_ = in_.Read(buffer_.data(), buffer_.size());
        ended_ = end_ == 0;
        return !ended_;
    }
    static constexpr std::size_t kChunk = 1 << 16;
    TStream& in_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

// Most-significant-bit-first output: the first bit written is the top bit of the first byte.
// The last byte is filled up with 0 bits by Finish.
class BitWriter {
  public:
    explicit BitWriter(ByteSink& out) : out_(out) {}
    // The length low bits of value (length 1..32).
    void Put(int length, std::uint32_t value) {
        bits_ = (bits_ << length) | value;
        count_ += length;
        while (count_ >= 8) {
            count_ -= 8;
            out_.Put(static_cast<std::uint8_t>(bits_ >> count_));
        }
    }
    void Finish() {
        if (count_ > 0) out_.Put(static_cast<std::uint8_t>(bits_ << (8 - count_)));
        count_ = 0;
    }

  private:
    ByteSink& out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;  // bits held, below 8 between calls
};

// Where a BitReader stands: the next unread byte, the end of the bytes at hand, and how many
// bits of the next byte are taken. A plain value, so that a decoder can keep it in registers.
struct BitCursor {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    unsigned bit = 0;  // 0..7
};

// Most-significant-bit-first input from a stream's position, read a window at a time. Behind
// the end of the input come 0 bits; PastEnd tells whether any of them has been taken.
class BitReader {
  public:
    // The widest code a caller may take from one window.
    static constexpr unsigned kWindowBits = 57;

    explicit BitReader(TStream& in) : in_(in), buffer_(kChunk + kSlack) {}

    BitCursor Start() const { return {buffer_.data(), buffer_.data(), 0}; }

    // The next kWindowBits bits or more, left-aligned.
    std::uint64_t Window(BitCursor& at) {
        if (at.end - at.next < 8) at = Refill(at);
        std::uint64_t v;
        std::memcpy(&v, at.next, sizeof v);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return v << at.bit;
    }
    static void Skip(BitCursor& at, unsigned count) {
        at.bit += count;
        at.next += at.bit >> 3;
        at.bit &= 7;
    }

    std::uint64_t BitsTaken(const BitCursor& at) const {
        return (before_ + static_cast<std::uint64_t>(at.next - buffer_.data())) * 8 + at.bit;
    }
    bool PastEnd(const BitCursor& at) const { return BitsTaken(at) > read_ * 8; }

  private:
    // Moves the unread bytes to the front and reads behind them; once the input has ended,
    // 0 bytes stand in. Taken by value and given back, so that the cursor's address never
    // leaves the caller.
    BitCursor Refill(BitCursor at) {
        std::uint8_t* const front = buffer_.data();
        const auto kept = static_cast<std::size_t>(at.end - at.next);
        std::memmove(front, at.next, kept);
        before_ += static_cast<std::uint64_t>(at.next - front);
        std::size_t have = kept;
        while (!ended_ && have < kChunk) {
            const std::size_t got = in_.Read(front + have, kChunk - have);
            ended_ = got == 0;
            have += got;
            read_ += got;
        }
        if (have < 8) {
            std::memset(front + have, 0, kSlack);
            have += kSlack;
        }
        return {front, front + have, at.bit};
    }

    static constexpr std::size_t kChunk = 1 << 16;
    static constexpr std::size_t kSlack = 8;
    TStream& in_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t before_ = 0;  // bytes moved out of the buffer, zero bytes included
    std::uint64_t read_ = 0;    // bytes the stream gave
    bool ended_ = false;
};

}  // namespace tavo::lzh
