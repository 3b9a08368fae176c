#include "platform/folder_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tavo::platform {
namespace {

// "/", "/a/", "/a/b/", ... up to the deepest level of folder that exists.
std::vector<std::string> ExistingLevels(const std::string& folder) {
    std::vector<std::string> levels;
    if (folder.empty() || folder[0] != '/') return levels;
    for (size_t end = 0; end != std::string::npos; end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end + 1);
        struct stat st {};
        if (::stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
        if (levels.empty() || levels.back() != level) levels.push_back(level);
    }
    return levels;
}

// Asks the kernel as the account: a child drops to its identity and tries each level; the
// exit status is the index of the first it cannot enter, or 255 when it enters them all.
int FirstBarredAs(const passwd& account, const std::vector<std::string>& levels) {
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) count = 0;
    }
    groups.resize(count);
    const pid_t child = ::fork();
    if (child < 0) return 0;
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(account.pw_gid) != 0 ||
            ::setuid(account.pw_uid) != 0)
            ::_exit(0);
        for (size_t i = 0; i < levels.size() && i < 255; ++i)
            if (::access(levels[i].c_str(), X_OK) != 0) ::_exit(static_cast<int>(i));
        ::_exit(255);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

}  // namespace

std::string FolderBarringAccount(const std::string& folder, const std::string& account) {
    if (account.empty()) return {};
    const std::vector<std::string> levels = ExistingLevels(folder);
    const passwd* entry = ::getpwnam(account.c_str());
    if (entry && ::geteuid() == 0) {
        const size_t barred = static_cast<size_t>(FirstBarredAs(*entry, levels));
        return barred < levels.size() ? levels[barred] : std::string();
    }
    for (const std::string& level : levels) {
        struct stat st {};
        if (::stat(level.c_str(), &st) != 0) return level;
        const bool owns = entry && st.st_uid == entry->pw_uid;
        if (!(owns ? st.st_mode & S_IXUSR : st.st_mode & S_IXOTH)) return level;
    }
    return {};
}

}  // namespace tavo::platform
