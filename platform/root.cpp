/*
 * Builds system paths under the root prefix from TAVO_ROOT, creates chains of folders with exact
 * modes, and turns errno values or a file system's present state into German messages. MakeFolders
 * calls MakeLevel once per slash and once for the folder itself; WriteFailureText derives an errno
 * from statvfs figures and lets DiskFailureText word it, else returns the caller's fallback.
 */
#include "platform/root.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavo::platform {
namespace {

// One level; an existing folder is left as it is, a new one gets exactly its mode.
bool MakeLevel(const std::string& path, mode_t mode) {
    // Made as 0700 first, then chmod sets the exact mode, which the umask does not touch; on
    // failure only EEXIST with a folder there (stat follows links) counts as success.
    if (::mkdir(path.c_str(), 0700) == 0) return ::chmod(path.c_str(), mode) == 0;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string RootPrefix() {
    const char* env = std::getenv("TAVO_ROOT");
    // The loop below strips trailing slashes: "/srv/r//" gives "/srv/r", and "/" gives "", the
    // real system.
    std::string root = env ? env : "";
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

std::string UnderRoot(const std::string& absolutePath) {
    return RootPrefix() + absolutePath;
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool MakeFolders(const std::string& folder, unsigned mode) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return false;
    // Searching from offset 1 skips the leading slash, so "/a/b/c" makes "/a" and "/a/b" with
    // 0755, then "/a/b/c" with mode; "/" alone passes through EEXIST.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        if (!MakeLevel(path.substr(0, at), 0755)) return false;
    }
    return MakeLevel(path, static_cast<mode_t>(mode));
}

std::string ErrnoText(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return "Zugriff verweigert";
        case EROFS:
            return "Das Dateisystem ist schreibgeschützt";
        case ENOSPC:
        case EDQUOT:
            return "Der Datenträger ist voll";
        case ENOENT:
            return "Pfad nicht gefunden";
        case ENOTDIR:
            return "Ein Teil des Pfades ist kein Ordner";
        case EEXIST:
            return "Der Name ist bereits vergeben";
        case ELOOP:
            return "Der Pfad ist eine Verknüpfung";
        case EIO:
            return "Ein-/Ausgabefehler";
        default:
            return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

std::string DiskFailureText(int err, const std::string& path) {
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash: "/var/lib/x.db" names "/var/lib/"; a path without a
    // slash is named whole.
    const std::string folder = slash == std::string::npos ? path : path.substr(0, slash + 1);
    switch (err) {
        case ENOSPC:
            return "Der Datenträger mit dem Verzeichnis %a ist voll.|" + folder;
        case EDQUOT:
            return "Der Speicherplatz für das Verzeichnis %a ist erschöpft (Quota).|" + folder;
        case EROFS:
            return "Das Dateisystem mit dem Verzeichnis %a ist schreibgeschützt.|" + folder;
        default:
            return {};
    }
}

std::string WriteFailureText(const std::string& path, const std::string& fallback) {
    // The nearest folder that exists tells the file system.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    struct statvfs vfs {};
    // Each failure drops one level: "/x/y/" becomes "/x/", then "/", then "", which ends the loop.
    while (!folder.empty() && ::statvfs(folder.c_str(), &vfs) != 0) {
        folder.pop_back();
        folder = folder.substr(0, folder.rfind('/') + 1);
    }
    if (folder.empty()) return fallback;
    // Less than a block or two left counts as full: the write that failed needed more.
    constexpr unsigned long long kNearlyFull = 64 * 1024;
    // Root may use the reserved blocks, others only theirs; 10 free blocks of 4096 bytes give
    // 40960, under the limit, so ENOSPC.
    const unsigned long long free =
        static_cast<unsigned long long>(::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail) *
        vfs.f_frsize;
    int err = 0;
    // Read-only is checked first and wins; a file system that counts inodes and has none free is
    // full too.
    if ((vfs.f_flag & ST_RDONLY) != 0)
        err = EROFS;
    else if (free < kNearlyFull || (vfs.f_files > 0 && vfs.f_ffree == 0))
        err = ENOSPC;
    const std::string text = DiskFailureText(err, path);
    return text.empty() ? fallback : text;
}

}  // namespace tavo::platform
