#include "platform/locked_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// Never through a link, never a pipe or device that would block or swallow the text.
constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kFileMode = 0644;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A file we may write into: a regular file with no second name (a hard link planted to
// someone else's file has two) and, for root, one of root's own.
bool PlainFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
    return ::geteuid() != 0 || st.st_uid == 0;
}

// Opens an existing plain file, or creates a new one exclusively.
UniqueFd OpenOrCreate(const std::string& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | kNoFollow));
    if (!fd.valid() && errno == ENOENT) {
        fd = UniqueFd(::open(path.c_str(), flags | O_CREAT | O_EXCL | kNoFollow, kFileMode));
        if (fd.valid()) ::fchmod(fd.get(), kFileMode);
        return fd;
    }
    if (fd.valid() && !PlainFile(fd.get())) return UniqueFd();
    return fd;
}

}  // namespace

bool AppendDenyingWriters(const std::string& path, std::string_view bytes) {
    UniqueFd fd = OpenOrCreate(path, O_WRONLY | O_APPEND);
    if (!fd.valid()) return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat before {};
    const bool sized = ::fstat(fd.get(), &before) == 0;
    const bool written = WriteAll(fd.get(), bytes);
    // A full disk takes part of the text: the part goes again, so the file keeps whole lines
    // and the caller may write all of it later.
    if (!written && sized) {
        const int err = errno;
        [[maybe_unused]] const int cut = ::ftruncate(fd.get(), before.st_size);
        errno = err;
    }
    // Closing reports late write errors (for example on network file systems).
    return ::close(fd.Release()) == 0 && written;
}

bool CreateEmptyFile(const std::string& path) {
    const UniqueFd fd = OpenOrCreate(path, O_WRONLY);
    return fd.valid() && ::ftruncate(fd.get(), 0) == 0;
}

bool CreateNewFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow, kFileMode));
    if (!fd.valid()) return false;
    ::fchmod(fd.get(), kFileMode);
    return true;
}

}  // namespace tavo::platform
