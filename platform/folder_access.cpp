#include "platform/folder_access.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/as_user.h"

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

// Asks the kernel as the account: a child that has become it tries each level; the answer is
// the index of the first it cannot enter, or the count of levels when it enters them all (0
// when the child could not ask).
size_t FirstBarredAs(const passwd& account, const std::vector<std::string>& levels) {
    const auto answer = RunAsUser(UserIds{account.pw_uid, account.pw_gid}, [&levels] {
        size_t i = 0;
        while (i < levels.size() && ::access(levels[i].c_str(), X_OK) == 0) ++i;
        return std::to_string(i);
    });
    if (!answer) return 0;
    return static_cast<size_t>(std::strtoul(answer->c_str(), nullptr, 10));
}

}  // namespace

std::string FolderBarringAccount(const std::string& folder, const std::string& account) {
    if (account.empty()) return {};
    const std::vector<std::string> levels = ExistingLevels(folder);
    const passwd* entry = ::getpwnam(account.c_str());
    if (entry && ::geteuid() == 0) {
        const size_t barred = FirstBarredAs(*entry, levels);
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
