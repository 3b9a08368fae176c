/*
 * Implements the byte streams: a read-only view over borrowed bytes, a growable buffer in memory,
 * and a stream over a file or over one region of it. Each keeps its own position, and a read or
 * write starts there. The file stream reads and writes with pread and pwrite at absolute offsets,
 * so it never moves the descriptor's shared offset. That is what lets OpenReader hand out readers
 * with positions of their own. Failures come back as short counts or false, and the memory stream
 * catches its allocation errors.
 */
#include "foundation/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace tavo {

// A single Read call decides the result; a short read leaves the position after the bytes it did
// read.
bool TStream::ReadExact(void* buffer, std::size_t count) {
    return Read(buffer, count) == count;
}

bool TStream::WriteAll(const void* data, std::size_t count) {
    return Write(data, count) == count;
}

bool TStream::Clear() {
    // Seek(0) runs only after SetSize succeeds, so a read-only stream keeps its position and gives
    // false.
    return SetSize(0) && Seek(0);
}

// --- views and readers ---

bool TByteView::Seek(std::int64_t position) {
    if (position < 0) return false;
    position_ = position;
    return true;
}

std::size_t TByteView::Read(void* buffer, std::size_t count) {
    // This guard keeps the subtraction below from going negative before the cast to size_t.
    if (position_ >= Size()) return 0;
    // Size 10, position 7, count 5: n = min(5, 3) = 3, and the position ends at 10.
    const std::size_t n = std::min(count, static_cast<std::size_t>(Size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::unique_ptr<TStream> TByteView::OpenReader() const {
    // The new view shares the same span, so it must not outlive the bytes' owner.
    return std::make_unique<TByteView>(bytes_);
}

std::unique_ptr<TStream> TMemoryStream::OpenReader() const {
    // The view points into the vector's current storage; a write that grows the vector may
    // reallocate it.
    return std::make_unique<TByteView>(std::span<const std::uint8_t>(data_));
}

std::unique_ptr<TStream> TFileStream::OpenReader() const {
    // The duplicate keeps the same base and limit but is never writable.
    platform::UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) return nullptr;
    return std::make_unique<TFileStream>(Key{}, std::move(fd), false, base_, limit_);
}

// --- memory stream ---

TMemoryStream::TMemoryStream(std::string_view bytes)
    : data_(reinterpret_cast<const std::uint8_t*>(bytes.data()),
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size()) {}

bool TMemoryStream::Seek(std::int64_t position) {
    if (position < 0) return false;
    position_ = position;
    return true;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (position_ >= Size()) return 0;
    const auto available = static_cast<std::size_t>(Size() - position_);
    const std::size_t n = std::min(count, available);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

void TMemoryStream::ExpectSize(std::int64_t size) {
    // Only a hint: a size that cannot be had is simply not taken in advance.
    if (size <= 0) return;
    try {
        // reserve can throw length_error or bad_alloc, and both are caught below.
        data_.reserve(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
    }
}

std::size_t TMemoryStream::Write(const void* data, std::size_t count) {
    if (count == 0) return 0;
    // The end is computed unsigned, so a position near the int64 maximum plus count cannot wrap; a
    // write ending past that maximum is refused whole.
    const auto end = static_cast<std::uint64_t>(position_) + count;
    if (end > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    try {
        // resize zero-fills from the old end, which gives the zero-filled gap before a write
        // beyond the end.
        if (end > data_.size()) data_.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    std::memcpy(data_.data() + position_, data, count);
    position_ = static_cast<std::int64_t>(end);
    return count;
}

bool TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) return false;
    try {
        data_.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // The position is clamped as TStream::SetSize promises; a grown stream keeps its position.
    position_ = std::min(position_, size);
    return true;
}

void TMemoryStream::Assign(std::vector<std::uint8_t> bytes) {
    data_ = std::move(bytes);
    position_ = 0;
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
    position_ = 0;
    // exchange leaves data_ as an empty vector.
    return std::exchange(data_, {});
}

// --- file stream ---

TFileStream::TFileStream(Key, platform::UniqueFd fd, bool writable, std::int64_t base,
                         std::int64_t limit)
    : fd_(std::move(fd)), writable_(writable), base_(base), limit_(limit) {}

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, Mode mode) {
    int flags = O_RDONLY;
    // Files are written without following a link at their name.
    if (mode == Mode::Create) flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    // O_EXCL makes the open fail when the name exists in any form, a link included.
    if (mode == Mode::CreateNew) flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    if (mode == Mode::ReadWrite) flags = O_RDWR | O_NOFOLLOW;
    platform::UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (!fd.valid()) return nullptr;
    struct stat st {};
    // A directory opens with O_RDONLY, so fstat turns it away; the descriptor closes as fd goes
    // out of scope.
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    return std::make_unique<TFileStream>(Key{}, std::move(fd), mode != Mode::Read, 0, -1);
}

std::unique_ptr<TFileStream> TFileStream::OpenRegion(const std::string& path, std::int64_t offset,
                                                     std::int64_t length) {
    if (offset < 0 || length < 0) return nullptr;
    auto whole = Open(path, Mode::Read);
    if (!whole) return nullptr;
    // The descriptor is moved out of the whole-file stream, which is then destroyed.
    return std::make_unique<TFileStream>(Key{}, std::move(whole->fd_), false, offset, length);
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    // Size is asked of the file on each call, so it follows a file that grows or shrinks; a failed
    // fstat counts as empty.
    if (::fstat(fd_.get(), &st) != 0) return 0;
    const std::int64_t rest = std::max<std::int64_t>(st.st_size - base_, 0);
    // File of 1000 bytes, base 800, limit 500: rest is 200, so the size is 200.
    return limit_ < 0 ? rest : std::min(rest, limit_);
}

bool TFileStream::Seek(std::int64_t position) {
    if (position < 0) return false;
    position_ = position;
    return true;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    const std::int64_t size = Size();
    if (position_ >= size) return 0;
    // Clamping to Size keeps a region from reading past its limit.
    std::size_t wanted = std::min(count, static_cast<std::size_t>(size - position_));
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::pread(fd_.get(), out + done, wanted - done,
                                  base_ + position_ + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error stops the loop, and the bytes read so far are still counted.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    position_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TFileStream::Write(const void* data, std::size_t count) {
    if (!writable_) return 0;
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < count) {
        // Writable streams come only from Open with base 0, so position_ is the file offset.
        const ssize_t n = ::pwrite(fd_.get(), in + done, count - done,
                                   position_ + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    position_ += static_cast<std::int64_t>(done);
    // The pacer is told the count of each write, which is how a large file is handed to the disk
    // along the way.
    writeback_.Wrote(fd_.get(), static_cast<long long>(done));
    return done;
}

bool TFileStream::SetSize(std::int64_t size) {
    if (!writable_ || size < 0) return false;
    // ftruncate also extends the file, filling the new bytes with zeros.
    if (::ftruncate(fd_.get(), size) != 0) return false;
    position_ = std::min(position_, size);
    return true;
}

bool TFileStream::Sync() {
    // A read-only stream gives false without calling fsync.
    return writable_ && ::fsync(fd_.get()) == 0;
}

}  // namespace tavo
