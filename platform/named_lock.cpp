/*
 * Provides named locks shared between processes, built on flock over lock files in one of two
 * folders: a private folder of the effective user and a shared folder that all users can write.
 * Acquire opens and checks the folder, then opens the lock file relative to that folder's
 * descriptor and takes an exclusive non-blocking flock. It reports a held NamedLock, a lock held
 * elsewhere, or an error text. The lock lasts as long as the NamedLock keeps the descriptor open.
 * IsHeld probes the same file without creating it, and the checks refuse a link as the lock file
 * or as the private folder.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/desktop_user.h"
#include "platform/root.h"

namespace tavo::platform {
namespace {

constexpr mode_t kLockFileMode = 0644;
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

std::string PrivateLockFolder() {
    const uid_t uid = ::geteuid();
    // Root uses a fixed folder; other users take their runtime folder when XDG_RUNTIME_DIR holds
    // an absolute path, or else a folder below /tmp named by uid.
    if (uid == 0) return UnderRoot("/run/tavo/");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return WithTrailingSlash(UnderRoot(runtime));
    return UnderRoot("/tmp/tavo-" + std::to_string(uid) + "/");
}

std::string SharedLockFolder() {
    const std::string run = UnderRoot("/run/lock/");
    // "/run/lock/" is used only when it exists or can be made sticky and world-writable and we may
    // write and search it; otherwise "/tmp/" serves.
    if (MakeFolders(run, 01777) && ::access(run.c_str(), W_OK | X_OK) == 0) return run;
    return UnderRoot("/tmp/");
}

std::string FolderFor(LockPlace place) {
    return place == LockPlace::Private ? PrivateLockFolder() : SharedLockFolder();
}

// A shared lock file counts when it is a regular file of root, of our user or of the user
// we run for; anything else was planted by a third user.
bool TrustedSharedFile(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return false;
    const uid_t uid = ::geteuid();
    // The invoking user is looked up only under root, so a root process also accepts a file owned
    // by the user that InvokingUser names.
    const auto invoking = uid == 0 ? InvokingUser() : std::nullopt;
    return st.st_uid == 0 || st.st_uid == uid || (invoking && st.st_uid == invoking->uid);
}

// The folder itself, not what a link in its place points to (a trailing "/" would follow it).
UniqueFd OpenFolderNoFollow(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool OnlyOursToWrite(const struct stat& st) {
    // The owner must be us or root, and neither group nor others may write; this is applied to the
    // private folder.
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens the private folder without following a link and checks that only its user (or root)
// can write there.
UniqueFd OpenPrivateFolder(const std::string& folder, std::string& error) {
    // Root's folder may be readable by others, while a user's folder is closed to everyone else.
    if (!MakeFolders(folder, ::geteuid() == 0 ? 0755 : 0700)) {
        error = "Der Ordner " + folder + " kann nicht angelegt werden: " + ErrnoText(errno);
        return UniqueFd();
    }
    UniqueFd dir = OpenFolderNoFollow(folder);
    struct stat st {};
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0) {
        error = "Der Ordner " + folder + " kann nicht geöffnet werden: " + ErrnoText(errno);
        return UniqueFd();
    }
    if (!OnlyOursToWrite(st)) {
        error = "Der Ordner " + folder +
                " gehört einem anderen Benutzer oder ist für andere "
                "beschreibbar";
        return UniqueFd();
    }
    return dir;
}

UniqueFd OpenSharedFolder(const std::string& folder, std::string& error) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        error = "Der Ordner " + folder + " kann nicht geöffnet werden: " + ErrnoText(errno);
    return dir;
}

// Opens (and when missing creates) the lock file in its folder; never through a link.
UniqueFd OpenLockFile(int dir, const std::string& file, LockPlace place, std::string& error) {
    // openat against the checked folder descriptor keeps the file in that very folder even if the
    // folder's path is swapped later. O_NOFOLLOW refuses a link as the file, and O_NONBLOCK keeps
    // a FIFO placed there from blocking the open.
    int fd = ::openat(dir, file.c_str(), O_RDWR | O_CREAT | kOpenFlags, kLockFileMode);
    // Another user's shared lock file can still be locked through a read-only descriptor.
    if (fd < 0 && errno == EACCES && place == LockPlace::Shared)
        fd = ::openat(dir, file.c_str(), O_RDONLY | kOpenFlags);
    UniqueFd lock(fd);
    struct stat st {};
    if (!lock.valid() || ::fstat(lock.get(), &st) != 0) {
        error = "Die Sperrdatei " + file + " kann nicht geöffnet werden: " + ErrnoText(errno);
        return UniqueFd();
    }
    // In the shared folder any regular file serves, since other users' files are locked there too;
    // in the private folder only our own file does.
    const bool usable = place == LockPlace::Shared
                            ? S_ISREG(st.st_mode)
                            : S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (!usable) {
        error = "Die Sperrdatei " + file + " ist keine gewöhnliche Datei dieses Benutzers";
        return UniqueFd();
    }
    // The umask may narrow the creation mode, so our own file is set to 0644; other users' files
    // are left alone.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kLockFileMode)
        ::fchmod(lock.get(), kLockFileMode);
    return lock;
}

}  // namespace

std::string NamedLock::PathFor(const std::string& name, LockPlace place) {
    return FolderFor(place) + "tavo-" + name + ".lock";
}

LockAttempt NamedLock::Acquire(const std::string& name, LockPlace place) {
    LockAttempt attempt;
    const std::string folder = FolderFor(place);
    const UniqueFd dir = place == LockPlace::Private ? OpenPrivateFolder(folder, attempt.error)
                                                     : OpenSharedFolder(folder, attempt.error);
    if (!dir.valid()) return attempt;
    const std::string file = "tavo-" + name + ".lock";
    UniqueFd fd = OpenLockFile(dir.get(), file, place, attempt.error);
    if (!fd.valid()) {
        // Errors about the lock file get the folder put in front of them; errors about the folder
        // already name it.
        attempt.error = folder + ": " + attempt.error;
        return attempt;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the file holds the lock, which is a normal outcome and
        // sets no error text.
        if (errno == EWOULDBLOCK)
            attempt.heldElsewhere = true;
        else
            attempt.error =
                "Die Sperre " + folder + file + " kann nicht gesetzt werden: " + ErrnoText(errno);
        return attempt;
    }
    // The descriptor moves into the lock, and the flock holds as long as that descriptor stays
    // open.
    attempt.lock = NamedLock(std::move(fd), folder + file);
    return attempt;
}

std::optional<NamedLock> NamedLock::TryAcquire(const std::string& name, LockPlace place) {
    // A lock held elsewhere and a failure both give an empty optional; callers that need to tell
    // them apart use Acquire.
    return std::move(Acquire(name, place).lock);
}

bool NamedLock::IsHeld(const std::string& name, LockPlace place) {
    const std::string folder = FolderFor(place);
    // The shared folder is opened as in Acquire; the private one is opened without following a
    // link, and its writers are checked below.
    const UniqueFd dir = place == LockPlace::Private
                             ? OpenFolderNoFollow(folder)
                             : UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return false;
    if (place == LockPlace::Private && !OnlyOursToWrite(st)) return false;
    // The probe creates nothing: a missing file is a free lock.
    const std::string file = "tavo-" + name + ".lock";
    const UniqueFd fd(::openat(dir.get(), file.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
    // A shared file owned by a third user is ignored, so such a file cannot make the lock look
    // held.
    if (place == LockPlace::Shared ? !TrustedSharedFile(st)
                                   : !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // The probe takes the lock itself and gives it back at once. flock locks belong to each open
    // of the file, so a NamedLock held in this same process also makes the probe fail and answer
    // true.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd.get(), LOCK_UN);
        return false;
    }
    // Flock failures other than EWOULDBLOCK answer false.
    return errno == EWOULDBLOCK;
}

}  // namespace tavo::platform
