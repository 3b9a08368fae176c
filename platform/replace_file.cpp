#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/durable_file.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

bool ReplaceFileText(const std::string& path, const std::string& text, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 10 && !fd.valid(); ++attempt) {
        // The setup's one name for a file on its way in, which the next run clears when a
        // killed run left it.
        temporary = path.substr(0, path.rfind('/') + 1) + ".tavo" + std::to_string(::getpid()) +
                    "-" + std::to_string(++counter) + ".tmp";
        fd =
            UniqueFd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode)));
        if (!fd.valid() && errno != EEXIST) return false;
    }
    if (!fd.valid()) return false;
    // The mode is meant as given, whatever the process's umask.
    bool ok = ::fchmod(fd.get(), static_cast<mode_t>(mode)) == 0 && WriteAll(fd.get(), text);
    fd = UniqueFd();
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    // The new name is on the disk too: after a power cut the folder would still hold the old
    // file, or none.
    return ok && SyncFolder(path.substr(0, path.rfind('/') + 1));
}

PrivateFileCreation::PrivateFileCreation() : previous_(::umask(077)) {}

PrivateFileCreation::~PrivateFileCreation() {
    ::umask(static_cast<mode_t>(previous_));
}

}  // namespace tavo::platform
