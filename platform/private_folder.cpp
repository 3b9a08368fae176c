#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/root.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// Judged on the opened folder itself, so a link or a swap after the test cannot slip in.
bool IsPrivateFd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool UsablePrivate(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && IsPrivateFd(fd.get());
}

}  // namespace

bool IsPrivateFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && IsPrivateFd(fd.get());
}

std::string PrivateTempFolderName(const std::string& base) {
    return WithTrailingSlash(base) + "tavosetup-" + std::to_string(::geteuid()) + "/";
}

std::string PrivateTempFolder(const std::string& base) {
    std::string folder = PrivateTempFolderName(base);
    folder.pop_back();
    if (UsablePrivate(folder)) return folder + "/";
    // Someone else's folder, a link or one with wide rights is left alone.
    std::string pattern = folder + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || !IsPrivateFolder(pattern)) return {};
    return pattern + "/";
}

}  // namespace tavo::platform
