/*
 * Flushes written files and folder entries to disk through fsync and syncfs. Each call opens its
 * own descriptor and closes it again. WritebackPacer keeps a running byte count per writer and
 * starts background writeback at each full stretch.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

bool SyncOpened(const std::string& path, int flags) {
    // O_NOFOLLOW makes opening fail when the path is a link.
    const UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

}  // namespace

void WritebackPacer::Wrote(int fd, long long bytes) {
    pending_ += bytes;
    // With writes of 4 MiB, the second reaches 8 MiB. Writeback of the whole file (offset 0,
    // length 0 meaning to the end) then starts, and the count restarts.
    if (pending_ < kStretch) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending_ = 0;
}

bool SyncFile(const std::string& path) {
    return SyncOpened(path, O_RDONLY);
}

bool SyncFolder(const std::string& folder) {
    return SyncOpened(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY);
}

bool SyncFileSystemOf(const std::string& path) {
    std::string folder = path;
    for (;;) {
        const UniqueFd fd(
            ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.valid()) return ::syncfs(fd.get()) == 0;
        if (folder.empty() || folder == "/") return false;
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        // Walks upward: "/a/b/c" becomes "/a/b/", then "/a/", then "/". A relative name without a
        // slash becomes "", which opens "/".
        folder = folder.substr(0, folder.rfind('/') + 1);
    }
}

bool SyncFileAndFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const bool file = SyncFile(path);
    // The folder is synced even when the file failed, and the result needs both. A bare name syncs
    // ".".
    return SyncFolder(folder) && file;
}

}  // namespace tavo::platform
