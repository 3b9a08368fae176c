#include "platform/desktop_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>

#include "platform/folders.h"
#include "platform/root.h"
#include "platform/safe_folder.h"

namespace tavo::platform {
namespace {

std::optional<unsigned long> NumberFromEnv(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    unsigned long value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Only a user the machine knows counts; a made-up number gets no files.
std::optional<UserIds> KnownUser(unsigned long uid) {
    const passwd* pw = ::getpwuid(static_cast<uid_t>(uid));
    if (!pw) return std::nullopt;
    return UserIds{pw->pw_uid, pw->pw_gid};
}

}  // namespace

UserIds DesktopUser() {
    const UserIds self{::geteuid(), ::getegid()};
    if (self.uid != 0) return self;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        const auto uid = NumberFromEnv(name);
        if (!uid || *uid == 0) continue;
        if (const auto user = KnownUser(*uid)) return *user;
    }
    return self;
}

UserIds OwnerOfFilesIn(const std::string& folder) {
    const std::string home = WithTrailingSlash(HomeFolder());
    if (home.size() > 1 && folder.compare(0, home.size(), home) == 0) return DesktopUser();
    return UserIds{::geteuid(), ::getegid()};
}

bool MakeOwnedFolder(const std::string& folder, std::string* refusal) {
    const UserIds owner = OwnerOfFilesIn(WithTrailingSlash(folder));
    const OpenedFolder opened = OpenSafeFolder(folder, FolderRules{owner.uid, owner.gid, true});
    if (!opened.ok() && refusal) *refusal = opened.refusal + "|" + opened.refusedFolder;
    return opened.ok();
}

bool SaveOwnedFile(const std::string& path, const std::string& text, unsigned mode,
                   std::string* refusal) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    const std::string folder = path.substr(0, slash + 1);
    const UserIds owner = OwnerOfFilesIn(folder);
    const OpenedFolder opened = OpenSafeFolder(folder, FolderRules{owner.uid, owner.gid, true});
    if (!opened.ok()) {
        if (refusal) *refusal = opened.refusal + "|" + opened.refusedFolder;
        return false;
    }
    return ReplaceFileIn(opened.fd.get(), path.substr(slash + 1), text, static_cast<mode_t>(mode),
                         owner.uid, owner.gid);
}

bool HandToUser(const std::string& path, const UserIds& user) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (st.st_uid == user.uid && st.st_gid == user.gid) return true;
    return ::lchown(path.c_str(), user.uid, user.gid) == 0;
}

}  // namespace tavo::platform
