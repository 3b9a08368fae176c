#include "platform/system_program.h"

#include <sys/stat.h>

#include <array>

namespace tavo::platform {
namespace {

// Root's and nobody else's to change.
bool OnlyRootCanChange(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string SystemProgram(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    constexpr std::array kFolders{"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"};
    for (const char* folder : kFolders) {
        // stat follows the links of a merged /usr (/sbin -> usr/sbin), which are root's too.
        struct stat dir {};
        if (::stat(folder, &dir) != 0 || !S_ISDIR(dir.st_mode) || !OnlyRootCanChange(dir)) continue;
        const std::string path = folder + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !OnlyRootCanChange(st) ||
            (st.st_mode & S_IXUSR) == 0)
            continue;
        return path;
    }
    return {};
}

}  // namespace tavo::platform
