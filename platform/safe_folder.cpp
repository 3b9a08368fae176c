#include "platform/safe_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <memory>
#include <optional>

namespace tavo::platform {
namespace {

// Removes a folder's access and default ACLs, so that its mode alone says who may do what.
// True when it has none left (a file system without ACLs has none to begin with).
bool DropAcls(int fd) {
    for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
        if (::fremovexattr(fd, name) != 0 && errno != ENODATA && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            return false;
    }
    return true;
}

constexpr int kMaxLinks = 40;
constexpr int kMaxDepth = 64;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kChangeableByOthers = S_IWGRP | S_IWOTH;
constexpr char kLink[] = "Das Verzeichnis %a ist eine Verknüpfung";
constexpr char kForeign[] = "Das Verzeichnis %a gehört einem anderen Benutzer";
constexpr char kChangeable[] = "Das Verzeichnis %a kann von anderen Benutzern geändert werden";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A fresh listing of an opened folder, independent of the descriptor's own position.
DirHandle ListingOf(int folderFd) {
    UniqueFd again(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!again.valid()) return nullptr;
    DIR* dir = ::fdopendir(again.get());
    if (dir) again.Release();
    return DirHandle(dir);
}

bool IsEmptyFolder(int folderFd) {
    const DirHandle dir = ListingOf(folderFd);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") return false;
    }
    return true;
}

// A group of the owner's alone (the user-private-group scheme) may write where the owner may.
bool OwnersPrivateGroup(const struct stat& st) {
    const passwd* user = ::getpwuid(st.st_uid);
    if (!user || user->pw_gid != st.st_gid) return false;
    const std::string userName = user->pw_name;
    const group* grp = ::getgrgid(st.st_gid);
    return grp && userName == grp->gr_name;
}

bool OthersMayChange(const struct stat& st) {
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && !OwnersPrivateGroup(st);
}

bool TrustedOwner(uid_t uid, const FolderRules& rules) {
    return uid == 0 || uid == ::geteuid() || uid == rules.owner;
}

std::deque<std::string> Levels(const std::string& path) {
    std::deque<std::string> levels;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string level = path.substr(pos, end - pos);
        if (!level.empty() && level != ".") levels.push_back(level);
        pos = end + 1;
    }
    return levels;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string path = "/";
    for (const std::string& name : names) path += name + "/";
    return path;
}

// The walk from "/" to the folder: the opened levels and their names.
class FolderWalk {
  public:
    FolderWalk(const std::string& path, const FolderRules& rules)
        : rules_(rules), pending_(Levels(path)) {}

    OpenedFolder Run() {
        UniqueFd top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!top.valid() || ::fstat(top.get(), &st) != 0)
            return Refuse("Das Verzeichnis %a kann nicht geöffnet werden");
        if (pending_.empty()) return Judge(std::move(top), st, nullptr);
        if (st.st_uid != 0 || OthersMayChange(st)) return Refuse(kChangeable);
        opened_.push_back(std::move(top));
        while (!pending_.empty()) {
            const std::string name = pending_.front();
            pending_.pop_front();
            if (name == "..") {
                if (opened_.size() > 1) {
                    opened_.pop_back();
                    names_.pop_back();
                }
                continue;
            }
            if (std::optional<OpenedFolder> end = Step(name)) return std::move(*end);
        }
        return Refuse("Das Verzeichnis %a kann nicht geöffnet werden");
    }

  private:
    int Current() const { return opened_.back().get(); }

    OpenedFolder Refuse(const std::string& sentence, const std::string& name = "") {
        OpenedFolder result;
        result.refusal = sentence;
        // What another account did, as opposed to a folder that cannot be had at all.
        result.unsafe = sentence == kLink || sentence == kForeign || sentence == kChangeable;
        std::vector<std::string> names = names_;
        if (!name.empty()) names.push_back(name);
        result.refusedFolder = Joined(names);
        result.made = made_;
        return result;
    }

    // One level; a result when the walk ends here (the last level, or a refusal).
    std::optional<OpenedFolder> Step(const std::string& name) {
        struct stat st {};
        if (::fstatat(Current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Refuse("Das Verzeichnis %a kann nicht geöffnet werden", name);
            if (!rules_.create) return Refuse("Das Verzeichnis %a existiert nicht", name);
            return Make(name);
        }
        if (S_ISLNK(st.st_mode)) return Follow(name, st);
        if (!S_ISDIR(st.st_mode)) return Refuse("%a ist kein Verzeichnis", name);
        return Enter(name, false);
    }

    std::optional<OpenedFolder> Follow(const std::string& name, const struct stat& st) {
        // A link made by another account could be pointed elsewhere at any time.
        if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || ++links_ > kMaxLinks)
            return Refuse(kLink, name);
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlinkat(Current(), name.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return Refuse("Das Verzeichnis %a kann nicht geöffnet werden", name);
        target.resize(static_cast<std::size_t>(n));
        std::deque<std::string> levels = Levels(target);
        pending_.insert(pending_.begin(), levels.begin(), levels.end());
        if (target[0] == '/') {
            opened_.resize(1);
            names_.clear();
        }
        return std::nullopt;
    }

    std::optional<OpenedFolder> Make(const std::string& name) {
        if (::mkdirat(Current(), name.c_str(), kFolderMode) != 0) {
            if (errno == EEXIST) return Enter(name, false);  // made meanwhile: judged as found
            return Refuse("Das Verzeichnis %a kann nicht angelegt werden", name);
        }
        made_.push_back(Joined(names_) + name + "/");
        return Enter(name, true);
    }

    std::optional<OpenedFolder> Enter(const std::string& name, bool made) {
        UniqueFd fd(
            ::openat(Current(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A level on the way that the account may pass but not read (0711, as some homes'
        // parents are) is held as a path: judging it and walking on need no more.
        if (!fd.valid() && errno == EACCES && !pending_.empty())
            fd = UniqueFd(
                ::openat(Current(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            // Swapped for a link after the look: taken as the link it now is.
            if (errno == ELOOP || errno == ENOTDIR) return Refuse(kLink, name);
            return Refuse("Das Verzeichnis %a kann nicht geöffnet werden", name);
        }
        const bool mine = made && st.st_uid == ::geteuid();
        if (mine) {
            // Made by this call: the setup's mode whatever the umask, no rights inherited from
            // the parent's default ACL, and the owner's.
            if (!DropAcls(fd.get()) || ::fchmod(fd.get(), kFolderMode) != 0 ||
                (rules_.owner != st.st_uid && ::fchown(fd.get(), rules_.owner, rules_.group) != 0))
                return Refuse("Das Verzeichnis %a kann nicht angelegt werden", name);
            ::fstat(fd.get(), &st);
        }
        const struct stat parent = ParentState();
        names_.push_back(name);
        if (pending_.empty()) return Judge(std::move(fd), st, &parent);
        if (!TrustedOwner(st.st_uid, rules_)) return Refuse(kForeign);
        const bool publicSticky = (st.st_mode & S_ISVTX) && st.st_uid == 0;
        if (OthersMayChange(st) && !publicSticky) return Refuse(kChangeable);
        opened_.push_back(std::move(fd));
        return std::nullopt;
    }

    struct stat ParentState() const {
        struct stat st {};
        ::fstat(Current(), &st);
        return st;
    }

    // The last level: accepted, mended or refused.
    OpenedFolder Judge(UniqueFd fd, struct stat st, const struct stat* parent) {
        const uid_t self = ::geteuid();
        bool ours = st.st_uid == rules_.owner;
        if (!TrustedOwner(st.st_uid, rules_)) {
            if (!rules_.takeOverEmpty || !IsEmptyFolder(fd.get())) return Refuse(kForeign);
            // The former owner's ACL entries would keep its rights (and pass them on to what is
            // made inside); the folder is taken over without them.
            if (!DropAcls(fd.get()) || ::fchown(fd.get(), rules_.owner, rules_.group) != 0)
                return Refuse(kForeign);
            ours = true;
        } else if (!ours && st.st_uid == self && parent && parent->st_uid == rules_.owner) {
            // A folder root once made inside the owner's own folder goes back to the owner.
            ours = ::fchown(fd.get(), rules_.owner, rules_.group) == 0;
        }
        if (OthersMayChange(st)) {
            // Only a folder of the setup's own that nobody else filled yet is closed; a shared
            // folder with others' files is not the setup's to change.
            const bool mendable =
                (ours || st.st_uid == self) && !(st.st_mode & S_ISVTX) && IsEmptyFolder(fd.get());
            if (!mendable || ::fchmod(fd.get(), (st.st_mode & 07777) & ~kChangeableByOthers) != 0)
                return Refuse(kChangeable);
        }
        OpenedFolder result;
        result.fd = std::move(fd);
        result.made = made_;
        return result;
    }

    const FolderRules rules_;
    std::deque<std::string> pending_;
    std::vector<UniqueFd> opened_;
    std::vector<std::string> names_;
    std::vector<std::string> made_;
    int links_ = 0;
};

bool WalkBelow(int folderFd, const std::string& relative, const TreeVisit& visit, int depth) {
    if (depth > kMaxDepth) return false;
    const DirHandle dir = ListingOf(folderFd);
    if (!dir) return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    bool all = true;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode)) continue;
        const UniqueFd fd(::openat(folderFd, name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                       (folder ? O_DIRECTORY : 0)));
        if (!fd.valid()) {
            if (errno != ELOOP && errno != ENOENT && errno != ENOTDIR) all = false;
            continue;
        }
        // Judged on what was opened: an entry swapped meanwhile for something else is left.
        if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode) != folder ||
            (!folder && !S_ISREG(st.st_mode)))
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if (!visit(fd.get(), st, path)) all = false;
        if (folder && !WalkBelow(fd.get(), path, visit, depth + 1)) all = false;
    }
    return all;
}

}  // namespace

OpenedFolder OpenSafeFolder(const std::string& path, const FolderRules& rules) {
    if (path.empty() || path[0] != '/') {
        OpenedFolder refused;
        refused.refusal = "Das Verzeichnis %a ist kein absoluter Pfad";
        refused.refusedFolder = path;
        return refused;
    }
    return FolderWalk(path, rules).Run();
}

FolderRules SetupFolderRules(bool create, bool takeOverEmpty) {
    return FolderRules{::geteuid(), ::getegid(), create, takeOverEmpty};
}

bool ReplaceFileIn(int folderFd, const std::string& name, const std::string& text, mode_t mode,
                   uid_t owner, gid_t group) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 10 && !fd.valid(); ++attempt) {
        temporary = ".tavo" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
        fd = UniqueFd(::openat(folderFd, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid() && errno != EEXIST) return false;
    }
    if (!fd.valid()) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    struct stat st {};
    ok = ok && ::fstat(fd.get(), &st) == 0 &&
         (st.st_uid == owner || ::fchown(fd.get(), owner, group) == 0) &&
         ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    fd = UniqueFd();
    ok = ok && ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) == 0;
    if (!ok) ::unlinkat(folderFd, temporary.c_str(), 0);
    // The new name is on the disk too: after a power cut the folder would still hold the old
    // file, or none.
    return ok && ::fsync(folderFd) == 0;
}

bool WalkTreeNoFollow(int folderFd, const TreeVisit& visit) {
    struct stat st {};
    if (::fstat(folderFd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const bool top = visit(folderFd, st, "");
    return WalkBelow(folderFd, "", visit, 0) && top;
}

namespace {

// The folder (no link in its place) below a parent out of others' reach.
UniqueFd OpenBelowSafeParent(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return UniqueFd();
    const OpenedFolder parent =
        OpenSafeFolder(path.substr(0, slash + 1), SetupFolderRules(false, false));
    if (!parent.ok()) return UniqueFd();
    return UniqueFd(::openat(parent.fd.get(), path.substr(slash + 1).c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the folder holds folders and regular files only: a link (or a pipe) inside a folder
// that is taken back was planted by the former owner, and later work by path would meet it.
bool OnlyFoldersAndFiles(int folderFd) {
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* const dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    bool plain = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            plain = false;
    }
    ::closedir(dir);
    return plain;
}

bool GiveTree(int folderFd, uid_t owner, gid_t group) {
    return WalkTreeNoFollow(folderFd,
                            [owner, group](int entry, const struct stat& st, const std::string&) {
                                if (st.st_uid == owner && st.st_gid == group) return true;
                                // Another name of this file may lie outside the folder.
                                if (S_ISREG(st.st_mode) && st.st_nlink > 1) return false;
                                return ::fchown(entry, owner, group) == 0;
                            });
}

}  // namespace

bool GiveTreeNoFollow(const std::string& folder, uid_t owner, gid_t group) {
    // The folders above must be out of others' reach; the folder itself may already be the
    // account's (an earlier installation's data).
    const UniqueFd fd = OpenBelowSafeParent(folder);
    return fd.valid() && GiveTree(fd.get(), owner, group);
}

bool TakeTreeBack(const std::string& folder) {
    const UniqueFd fd = OpenBelowSafeParent(folder);
    if (!fd.valid()) return false;
    // The top first, closed and without ACL entries: from then on the former owner cannot
    // enter to swap anything, and the rest is taken at leisure.
    if (!DropAcls(fd.get()) || ::fchown(fd.get(), ::geteuid(), ::getegid()) != 0 ||
        ::fchmod(fd.get(), 0700) != 0)
        return false;
    const bool plain =
        WalkTreeNoFollow(fd.get(), [](int entry, const struct stat& st, const std::string&) {
            return !S_ISDIR(st.st_mode) || OnlyFoldersAndFiles(entry);
        });
    return plain && GiveTree(fd.get(), ::geteuid(), ::getegid());
}

}  // namespace tavo::platform
