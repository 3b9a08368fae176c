/*
 * Works out which account a root run acts for, and runs file work as that account. InvokingUser
 * takes PKEXEC_UID or SUDO_UID only when neither the kernel's login uid nor the nearest ancestor
 * process not owned by root names someone else. DesktopUser and DesktopUserHome build on it, and
 * OwnerOfFilesIn hands a folder to that user only inside that user's home. AsOwnerOf runs the work
 * through RunAsUser and carries its result back as text: a leading "1" for success, or "0"
 * followed by the refusal. MakeOwnedFolder and SaveOwnedFile are both AsOwnerOf around
 * OpenSafeFolder.
 */
#include "platform/desktop_user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/folders.h"
#include "platform/root.h"
#include "platform/safe_folder.h"

namespace tavo::platform {
namespace {

// The login uid's value for "no login session" (as in containers and services).
constexpr unsigned long kNoLoginUid = 4294967295UL;
// How far up the process tree the session's user is looked for.
constexpr int kMaxAncestors = 64;

// Only a whole run of decimal digits counts. Empty text, a sign, spaces, trailing characters such
// as "12x", or a value too large for unsigned long all give nothing.
std::optional<unsigned long> Number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<unsigned long> NumberFromEnv(const char* name) {
    const char* text = std::getenv(name);
    return text ? Number(text) : std::nullopt;
}

// The login uid the kernel keeps for the session this process came from, when it has one.
std::optional<unsigned long> LoginUid() {
    std::ifstream in("/proc/self/loginuid");
    std::string text;
    // An unreadable file, or a kernel without login uids, gives nothing, so that check is skipped.
    if (!std::getline(in, text)) return std::nullopt;
    const auto uid = Number(text);
    if (!uid || *uid == kNoLoginUid) return std::nullopt;
    return uid;
}

// A process's parent and real uid, from /proc/<pid>/status.
struct ProcessIds {
    long parent = 0;
    std::optional<unsigned long> realUid;
};

ProcessIds IdsOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    ProcessIds ids;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PPid:", 0) == 0) {
            // strtol skips the tab after "PPid:". A missing line leaves parent 0, which ends the
            // walk in SessionUser.
            ids.parent = std::strtol(line.c_str() + 5, nullptr, 10);
        } else if (line.rfind("Uid:", 0) == 0) {
            // The Uid line lists real, effective, saved and file-system uids. From
            // "Uid:\t1000\t0\t0\t0" this takes "1000". If there is no later separator, end is npos
            // and substr runs to the end of the line.
            const size_t start = line.find_first_not_of(" \t", 4);
            const size_t end = line.find_first_of(" \t", start);
            if (start != std::string::npos)
                ids.realUid = Number(std::string_view(line).substr(start, end - start));
        }
    }
    return ids;
}

// The real uid of the nearest ancestor that is not root's: the user whose session started the
// elevation. Nothing when every ancestor is root's.
std::optional<unsigned long> SessionUser() {
    long pid = ::getppid();
    // The walk stops at init (pid 1), at pid 0, or after kMaxAncestors steps.
    for (int step = 0; step < kMaxAncestors && pid > 1; ++step) {
        const ProcessIds ids = IdsOf(pid);
        // An ancestor whose status cannot be read ends the search with nothing rather than being
        // skipped.
        if (!ids.realUid) return std::nullopt;
        if (*ids.realUid != 0) return ids.realUid;
        pid = ids.parent;
    }
    return std::nullopt;
}

// Only a user the machine knows counts; a made-up number gets no files.
std::optional<UserIds> KnownUser(unsigned long uid) {
    const passwd* pw = ::getpwuid(static_cast<uid_t>(uid));
    if (!pw) return std::nullopt;
    return UserIds{pw->pw_uid, pw->pw_gid};
}

bool Inside(const std::string& folder, const std::string& home) {
    // A plain prefix test. Home ends in "/", so "/home/ann/" does not match "/home/anna/". An
    // empty home or "/" matches nothing.
    return home.size() > 1 && folder.compare(0, home.size(), home) == 0;
}

}  // namespace

std::optional<UserIds> InvokingUser() {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        const auto uid = NumberFromEnv(name);
        if (!uid) continue;
        // Only the first variable that parses is weighed: a zero there refuses outright, and
        // SUDO_UID is not consulted after it.
        if (*uid == 0) return std::nullopt;
        const auto login = LoginUid();
        const auto session = SessionUser();
        // A missing login uid or session user is tolerated; only one that names a different
        // account refuses.
        if ((login && *login != *uid) || (session && *session != *uid)) return std::nullopt;
        return KnownUser(*uid);
    }
    return std::nullopt;
}

UserIds DesktopUser() {
    const UserIds self = EffectiveUser();
    if (self.uid != 0) return self;
    return InvokingUser().value_or(self);
}

std::string DesktopUserHome() {
    const UserIds user = DesktopUser();
    // The process's own account keeps HomeFolder.
    if (user.uid == ::geteuid()) return HomeFolder();
    const passwd* pw = ::getpwuid(user.uid);
    // Only an absolute home other than "/" itself counts.
    if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/' || !pw->pw_dir[1]) return {};
    return WithTrailingSlash(UnderRoot(pw->pw_dir));
}

UserIds OwnerOfFilesIn(const std::string& folder) {
    const UserIds user = DesktopUser();
    const UserIds self = EffectiveUser();
    if (user.uid != self.uid && Inside(folder, DesktopUserHome())) return user;
    return self;
}

bool AsOwnerOf(const std::string& folder,
               const std::function<bool(const UserIds& owner, std::string& refusal)>& work,
               std::string* refusal) {
    // The trailing slash makes the home folder itself, "/home/ann", compare equal to "/home/ann/".
    const UserIds owner = OwnerOfFilesIn(WithTrailingSlash(folder));
    const auto answer = RunAsUser(owner, [&] {
        std::string why;
        return work(owner, why) ? std::string("1") : "0" + why;
    });
    if (answer && answer->rfind('1', 0) == 0) return true;
    // If the child failed or died, answer is empty and refusal stays untouched. So does a bare
    // "0".
    if (refusal && answer && answer->size() > 1) *refusal = answer->substr(1);
    return false;
}

bool MakeOwnedFolder(const std::string& folder, std::string* refusal) {
    return AsOwnerOf(
        folder,
        [&](const UserIds& owner, std::string& why) {
            const OpenedFolder opened =
                OpenSafeFolder(folder, FolderRules{owner.uid, owner.gid, true});
            if (!opened.ok()) why = opened.refusal + "|" + opened.refusedFolder;
            return opened.ok();
        },
        refusal);
}

bool SaveOwnedFile(const std::string& path, const std::string& text, unsigned mode,
                   std::string* refusal) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    const std::string folder = path.substr(0, slash + 1);
    return AsOwnerOf(
        folder,
        [&](const UserIds& owner, std::string& why) {
            const OpenedFolder opened =
                OpenSafeFolder(folder, FolderRules{owner.uid, owner.gid, true});
            if (!opened.ok()) {
                why = opened.refusal + "|" + opened.refusedFolder;
                return false;
            }
            return ReplaceFileIn(opened.fd.get(), path.substr(slash + 1), text,
                                 static_cast<mode_t>(mode), owner.uid, owner.gid);
        },
        refusal);
}

bool HandToUser(const std::string& path, const UserIds& user) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // A file that already belongs to the user is true without lchown, even for an unprivileged
    // process.
    if (st.st_uid == user.uid && st.st_gid == user.gid) return true;
    return ::lchown(path.c_str(), user.uid, user.gid) == 0;
}

}  // namespace tavo::platform
