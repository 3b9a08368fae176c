#include "platform/root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavo::platform {
namespace {

// One level; an existing folder is left as it is, a new one gets exactly its mode.
bool MakeLevel(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), 0700) == 0) return ::chmod(path.c_str(), mode) == 0;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string RootPrefix() {
    const char* env = std::getenv("TAVO_ROOT");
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

}  // namespace tavo::platform
